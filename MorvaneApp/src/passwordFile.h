// passwordFile.h - the crate's password read from a file of its owner's,
// so that no start-up script, shell echo or history holds it.
//
// MorvaneSetPasswordFile("path") names the file for the ports configured
// after it, until it is set again; "" clears it.  Set, MorvaneConfig takes
// the password from the file's first line and its password argument must be
// left empty.
#ifndef MORVANE_PASSWORD_FILE_H
#define MORVANE_PASSWORD_FILE_H

#include <string>

// The file named for the ports configured from now on; empty: none.
const std::string &passwordFilePath();

// The first line of the file, without its line end.  Throws
// std::runtime_error with the reason (never with anything of the content)
// unless it is a regular file that only its owner can read or write.
std::string readPasswordFile(const std::string &path);

// Registers the IOC shell command MorvaneSetPasswordFile.
void registerPasswordFileCommand();

extern "C" {
// IOC shell command MorvaneSetPasswordFile; a null text clears the setting.
int MorvaneSetPasswordFile(const char *path);
}

#endif  // MORVANE_PASSWORD_FILE_H
