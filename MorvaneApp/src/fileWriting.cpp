// fileWriting.cpp - what the files the driver writes share.
#include "fileWriting.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

// Moves whole files in and out through POSIX calls and turns errno values into text. Reading
// reports a failure by throwing; writing returns the reason as text, empty for success, so
// replaceFile can carry its first failure past the remaining steps. A small owner class closes the
// descriptor on each way out.
std::string systemReason(int error)
{
    return std::system_category().message(error);
}

std::string writeAll(int fd, const std::string &text)
{
    const char *next = text.data();
    size_t left = text.size();
    // write may take only part of the text: with 10 bytes left and 4 written, the next pass starts
    // 4 bytes on with 6 left. An empty text makes no call and succeeds.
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
