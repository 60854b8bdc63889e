// screenFiles.h - writing screen files into a directory safely.
#ifndef MORVANE_SCREEN_FILES_H
#define MORVANE_SCREEN_FILES_H

#include <string>
#include <vector>

#include "operatorScreens.h"

// Writes each file into directory, replacing a regular file of its name.
// The directory is made (that one level) when it does not exist.  Nothing
// is written through a symbolic link: the directory itself must not be one
// (the components above it may be), a file of the same name that is a link
// or no regular file is refused, and each file is written to a new
// temporary name in the directory and renamed over its own.  Returns the
// reason of the first failure, naming the path ("'<path>' is a symbolic
// link", "'<path>' is not a directory", "'<path>': <system's reason>"), or
// an empty text when every file was written.  Files written before a
// failure stay.
std::string writeScreenFiles(const std::string &directory, const std::vector<ScreenFile> &files);

#endif  // MORVANE_SCREEN_FILES_H
