// fileWriting.cpp - reading and writing the module's files.
#include "fileWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string readRegularFile(const std::string &path, size_t maxSize)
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
    std::string content;
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t got = read(file.get(), buffer.data(), buffer.size());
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
            throw std::runtime_error("it is longer than " + std::to_string(maxSize) + " bytes");
        }
    }
}

std::string replaceFile(const std::string &directory, const std::string &name,
                        const std::string &text)
{
    std::string temporary = directory + "/." + name + ".XXXXXX";
    FileDescriptor file(mkostemp(&temporary[0], O_CLOEXEC));
    if (file.get() < 0) {
        return systemReason(errno);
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

std::string overwriteFile(const std::string &path, const std::string &text)
{
    FileDescriptor file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        return systemReason(errno);
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0) {
        return systemReason(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return "not a regular file";
    }
    if (ftruncate(file.get(), 0) != 0) {
        return systemReason(errno);
    }
    const std::string reason = writeAll(file.get(), text);
    if (!reason.empty()) {
        return reason;
    }
    return file.closeNow();
}
