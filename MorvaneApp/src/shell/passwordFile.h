// passwordFile.h - the crate's password read from a file of its owner's,
// so that no start-up script, shell echo or history holds it.
//
// MorvaneSetPasswordFile (pathCommands.h) names the file; MorvaneConfig then
// takes the password from the file's first line.
#ifndef MORVANE_PASSWORD_FILE_H
#define MORVANE_PASSWORD_FILE_H

#include <string>

// The first line of the file, without its line end.  Throws
// std::runtime_error with the reason (never with anything of the content)
// unless it is a regular file that only its owner can read or write, holds
// no NUL byte and its first line is not empty.
std::string readPasswordFile(const std::string &path);

#endif  // MORVANE_PASSWORD_FILE_H
