// fileWriting.h - how the module reads and writes its files (the crate
// information file, the discovery cache, the password file, the operator
// screens): never through a symbolic link, never blocking on a FIFO, and
// with the system's reason for a failure.
#ifndef MORVANE_FILE_WRITING_H
#define MORVANE_FILE_WRITING_H

#include <cstddef>
#include <string>

// The system's text for an errno value.
std::string systemReason(int error);

// A file descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }
    // Closes now; the system's reason on failure.
    std::string closeNow();

private:
    int fd_;
};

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

// Writes text to a new or emptied regular file at path, never through a
// symbolic link and never blocking in open() (a FIFO there would wait for a
// reader for good).  Returns the reason on failure, an empty text on success.
std::string overwriteFile(const std::string &path, const std::string &text);

#endif  // MORVANE_FILE_WRITING_H
