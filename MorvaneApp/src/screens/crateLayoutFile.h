// crateLayoutFile.h - the layout of a crate read back from the crate
// information file that its configuration wrote
// (/tmp/Morvane_<port>_crateInfo.txt, ICrate::printInfo).
#ifndef MORVANE_CRATE_LAYOUT_FILE_H
#define MORVANE_CRATE_LAYOUT_FILE_H

#include <cstddef>
#include <istream>
#include <string>

#include "crateLayout.h"

// The same layout as layoutOf(the crate model) gives, but for the limits
// of numeric parameters, which the file shows to six significant digits.
// Throws std::runtime_error("line N: <what is wrong>") on text that is not
// such a file, or that announces more or fewer items than it lists.
CrateLayout parseCrateInfo(std::istream &file);

// Far beyond the file of the largest crate (16 boards of 48 channels make
// some 2 MB).
constexpr size_t maxCrateInfoFileSize = 64 * 1024 * 1024;

// Reads the file at path, a regular file of at most maxCrateInfoFileSize
// bytes (readRegularFile); std::runtime_error when it cannot be read or
// parsed.
CrateLayout readCrateInfoFile(const std::string &path);

#endif  // MORVANE_CRATE_LAYOUT_FILE_H
