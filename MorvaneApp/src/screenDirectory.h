// screenDirectory.h - where the ports configured from now on write their
// operator screens (Phoebus .bob files, crateScreens.h).
//
// MorvaneSetScreenDirectory("path") is set before MorvaneConfig, like the
// prefix, and applies to the ports configured after it until it is set
// again; "" turns it off (the default).  Only a port that loads its records
// writes screens: without records their PVs would not exist.
#ifndef MORVANE_SCREEN_DIRECTORY_H
#define MORVANE_SCREEN_DIRECTORY_H

#include <string>

// The directory for the ports configured from now on; empty: no screens.
const std::string &screenDirectory();

// Registers the IOC shell command MorvaneSetScreenDirectory.
void registerScreenDirectoryCommand();

extern "C" {
// IOC shell command MorvaneSetScreenDirectory; a null text turns it off.
int MorvaneSetScreenDirectory(const char *path);
}

#endif  // MORVANE_SCREEN_DIRECTORY_H
