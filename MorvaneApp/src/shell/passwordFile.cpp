// passwordFile.cpp - the crate's password read from a file of its owner's.
#include "passwordFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "fileWriting.h"

namespace {

// A password is one short line; anything longer is not a password file.
constexpr size_t maxPasswordFileSize = 4096;

}  // namespace

std::string readPasswordFile(const std::string &path)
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
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw std::runtime_error("others than its owner may read or write it (chmod 600)");
    }
    const std::string content =
        readAll(file.get(), maxPasswordFileSize, "it is longer than a password file can be");
    // A NUL would end the password early in the wrapper's C string.
    if (content.find('\0') != std::string::npos) {
        throw std::runtime_error("it holds a NUL byte");
    }
    if (content.empty()) {
        throw std::runtime_error("it is empty");
    }
    const std::string password = content.substr(0, content.find_first_of("\r\n"));
    if (password.empty()) {
        throw std::runtime_error("its first line is empty");
    }
    return password;
}
