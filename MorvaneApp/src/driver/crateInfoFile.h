// crateInfoFile.h - the crate information file of a port: the crate report
// (ICrate::printInfo) written at every configuration, with the values of the
// start-up's list reads.
#ifndef MORVANE_CRATE_INFO_FILE_H
#define MORVANE_CRATE_INFO_FILE_H

#include <string>

#include "crate.h"
#include "crateReadings.h"

// Writes the report to path with its console lines, replacing the file
// whole (replaceFile): only a regular file is replaced, and in a sticky
// directory such as /tmp only one of this user's.  A failed read of a value
// still leaves the lines before it in the file, and its error is thrown
// after the file is written; a file that cannot be written is reported and
// is no failure.
void writeCrateInfoFile(const ICrate &crate, const std::string &path, const std::string &portName,
                        const CrateReadings &readings);

#endif  // MORVANE_CRATE_INFO_FILE_H
