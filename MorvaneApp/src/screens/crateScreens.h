// crateScreens.h - the operator screens of a configured port, written into
// the screen directory: what the driver calls once a crate is configured.
#ifndef MORVANE_CRATE_SCREENS_H
#define MORVANE_CRATE_SCREENS_H

#include <string>
#include <vector>

#include "crateLayout.h"
#include "screenOptions.h"

// Writes operatorScreens(crate, prefix, port, healthPvs, options) into directory
// (writeScreenFiles).  Returns the reason of a failure as one line, or an
// empty text; never throws.  A port name that cannot be part of a file name
// (it holds a '/') is refused.
std::string writeCrateScreens(const CrateLayout &crate, const std::string &prefix,
                              const std::string &port, const std::string &directory,
                              const std::vector<std::string> &healthPvs = {},
                              const ScreenOptions &options = {});

#endif  // MORVANE_CRATE_SCREENS_H
