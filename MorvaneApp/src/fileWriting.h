// fileWriting.h - what the files the driver writes (the crate information
// file, the operator screens) share: the system's reason for a failure, and
// a whole text written to an open file.
#ifndef MORVANE_FILE_WRITING_H
#define MORVANE_FILE_WRITING_H

#include <string>

// The system's text for an errno value.
std::string systemReason(int error);

// Writes all of text to fd, going on after an interrupted write.  Returns
// the system's reason on failure, an empty text on success.
std::string writeAll(int fd, const std::string &text);

#endif  // MORVANE_FILE_WRITING_H
