// fileWriting.cpp - reading and writing the module's files.
#include "fileWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

std::string systemReason(int error)
{
    return std::system_category().message(error);
}

std::string writeAll(int fd, const std::string &text)
{
    const char *next = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(fd, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return systemReason(errno);
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return {};
}

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string FileDescriptor::closeNow()
{
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 ? std::string() : systemReason(errno);
}

namespace {

// Why a file of this status may not decide what the IOC does; empty when it
// may.
std::string ownerProblem(const struct stat &status)
{
    const uid_t user = geteuid();
    if (status.st_uid != user && status.st_uid != 0) {
        return "it belongs to uid " + std::to_string(status.st_uid) +
               ", neither this IOC's user (uid " + std::to_string(user) + ") nor root";
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "others than its owner may write it (chmod go-w)";
    }
    return {};
}

// Why what is at directory/name may not be replaced; empty when it may, or
// when nothing is there.
std::string replacementProblem(const std::string &directory, const std::string &name)
{
    struct stat existing {};
    if (lstat((directory + "/" + name).c_str(), &existing) != 0) {
        return errno == ENOENT ? std::string() : systemReason(errno);
    }
    if (S_ISLNK(existing.st_mode)) {
        return systemReason(ELOOP);
    }
    if (S_ISDIR(existing.st_mode)) {
        return systemReason(EISDIR);
    }
    if (!S_ISREG(existing.st_mode)) {
        return "not a regular file";
    }
    // In a sticky directory the system keeps others from replacing a
    // user's file, but not root: the IOC keeps to the rule all the same.
    struct stat parent {};
    if (existing.st_uid != geteuid() && stat(directory.c_str(), &parent) == 0 &&
        (parent.st_mode & S_ISVTX) != 0) {
        return "it belongs to another user (uid " + std::to_string(existing.st_uid) +
               ") and the directory is sticky; the file is left alone";
    }
    return {};
}

std::string temporaryFileProblem(const std::string &directory, int error)
{
    struct stat status {};
    if (error == ENOENT && stat(directory.c_str(), &status) != 0 && errno == ENOENT) {
        return "the directory '" + directory + "' does not exist";
    }
    return systemReason(error);
}

}  // namespace

std::string readRegularFile(const std::string &path, size_t maxSize, FileOwner owner)
{
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        throw std::runtime_error(systemReason(errno));
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0) {
        throw std::runtime_error(systemReason(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("it is not a regular file");
    }
    if (owner == FileOwner::thisUserOrRoot) {
        if (const std::string problem = ownerProblem(status); !problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
    const std::string tooLong = "it is longer than " + std::to_string(maxSize) + " bytes";
    if (static_cast<uintmax_t>(status.st_size) > maxSize) {
        throw std::runtime_error(tooLong);
    }
    return readAll(file.get(), maxSize, tooLong);
}

std::string readAll(int fd, size_t maxSize, const std::string &tooLong)
{
    std::string content;
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw std::runtime_error(systemReason(errno));
        }
        if (got == 0) {
            return content;
        }
        content.append(buffer.data(), static_cast<size_t>(got));
        if (content.size() > maxSize) {
            throw std::runtime_error(tooLong);
        }
    }
}

std::string replaceFile(const std::string &directory, const std::string &name,
                        const std::string &text, ExistingFile existing)
{
    if (existing == ExistingFile::replaceOwnRegularFile) {
        if (const std::string problem = replacementProblem(directory, name); !problem.empty()) {
            return problem;
        }
    }
    std::string temporary = directory + "/." + name + ".XXXXXX";
    FileDescriptor file(mkostemp(&temporary[0], O_CLOEXEC));
    if (file.get() < 0) {
        return temporaryFileProblem(directory, errno);
    }
    std::string reason = writeAll(file.get(), text);
    if (reason.empty() && fchmod(file.get(), 0644) != 0) {
        reason = systemReason(errno);
    }
    if (reason.empty() && fsync(file.get()) != 0) {
        reason = systemReason(errno);
    }
    const std::string closing = file.closeNow();
    if (reason.empty()) {
        reason = closing;
    }
    if (reason.empty() && rename(temporary.c_str(), (directory + "/" + name).c_str()) != 0) {
        reason = systemReason(errno);
    }
    if (!reason.empty()) {
        unlink(temporary.c_str());
    }
    return reason;
}
