// fileWriting.h - what the files the driver writes (the crate information
// file, the operator screens) share: the system's reason for a failure, and
// a whole text written to an open file.
#ifndef MORVANE_FILE_WRITING_H
#define MORVANE_FILE_WRITING_H

#include <cstddef>
#include <string>

// The system's text for an errno value.
std::string systemReason(int error);

// Writes all of text to fd, going on after an interrupted write.  Returns
// the system's reason on failure, an empty text on success.
std::string writeAll(int fd, const std::string &text);

// The content of a regular file, opened without following a link; throws
// std::runtime_error with the reason when it cannot be read, is no regular
// file or is longer than maxSize bytes.
std::string readRegularFile(const std::string &path, size_t maxSize);

// Puts text into directory/name whole or not at all: written under a
// temporary name in the directory, flushed, then renamed over the old file
// (a link at the name is replaced, never followed).  Returns the reason on
// failure, an empty text on success.
std::string replaceFile(const std::string &directory, const std::string &name,
                        const std::string &text);

#endif  // MORVANE_FILE_WRITING_H
