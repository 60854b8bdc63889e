// pathCommands.h - the IOC shell commands that set a path for the ports
// configured after them, until set again; "" (or no argument) turns each
// off, the default:
//   MorvaneSetPasswordFile     the file whose first line is the crate's
//                              password (passwordFile.h); MorvaneConfig's
//                              password argument must then be left empty
//   MorvaneSetDiscoveryCache   the directory of the discovery cache
//                              (discoveryCache.h)
//   MorvaneSetScreenDirectory  the directory of the operator screens
//                              (crateScreens.h); only a port that loads its
//                              records writes screens
#ifndef MORVANE_PATH_COMMANDS_H
#define MORVANE_PATH_COMMANDS_H

#include <string>

#include "portSettings.h"

// The password file for the ports configured from now on; empty: none.
const std::string &passwordFilePath();

// Registers the three commands.
void registerPathCommands();

extern "C" {
int MorvaneSetPasswordFile(const char *path);
int MorvaneSetDiscoveryCache(const char *directory);
int MorvaneSetScreenDirectory(const char *path);
}

#endif  // MORVANE_PATH_COMMANDS_H
