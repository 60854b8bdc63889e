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

// All of an open file from where it stands, going on after an interrupted
// read; throws std::runtime_error with the system's reason, or with tooLong
// once more than maxSize bytes came.
std::string readAll(int fd, size_t maxSize, const std::string &tooLong);

// Who may own a file that readRegularFile takes.
enum class FileOwner {
    anyone,
    // The IOC's own user or root, and neither the group nor others may write
    // it: the file's content decides what the IOC does.
    thisUserOrRoot,
};

// The content of a regular file, opened without following a link; throws
// std::runtime_error with the reason when it cannot be read, is no regular
// file, is longer than maxSize bytes or, checked on the opened file, is not
// owned as owner asks.
std::string readRegularFile(const std::string &path, size_t maxSize,
                            FileOwner owner = FileOwner::anyone);

// What replaceFile does with what is already at the name.
enum class ExistingFile {
    // Replaces it, whatever it is (a link is replaced, never followed).
    replace,
    // Replaces only a regular file, and in a sticky directory (/tmp) only one
    // of this user's; anything else is left alone, and the reason returned.
    replaceOwnRegularFile,
};

// Puts text into directory/name whole or not at all: written to a new file
// of its own (mkstemp) in the directory, mode 0644, flushed, then renamed
// over the old file, so that nothing is written through a hard or symbolic
// link.  Returns the reason on failure, an empty text on success.
std::string replaceFile(const std::string &directory, const std::string &name,
                        const std::string &text, ExistingFile existing = ExistingFile::replace);

#endif  // MORVANE_FILE_WRITING_H
