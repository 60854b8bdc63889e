// screenFiles.cpp - safe writing of the screen files.
#include "screenFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileWriting.h"

namespace {

bool isFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// Why path cannot be the directory: a symbolic link, or a component that
// exists and is no directory (a regular file above it, say).
std::string notADirectory(const std::string &path, int error)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        return "'" + path + "' is a symbolic link";
    }
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string component = path.substr(0, end);
        if (stat(component.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
            return "'" + component + "' is not a directory";
        }
        if (end == std::string::npos) {
            break;
        }
    }
    return "'" + path + "': " + systemReason(error);
}

int openDirectory(const std::string &path)
{
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A new file of a name no one else uses, in the directory; -1 on failure.
int createTemporary(int directory, const std::string &name)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(directory, name.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST) {
        // Left by a run that was stopped: whatever it is, the name is ours,
        // and unlinking never follows a link.
        unlinkat(directory, name.c_str(), 0);
        fd = openat(directory, name.c_str(), flags, 0644);
    }
    return fd;
}

std::string writeOne(int directory, const std::string &directoryPath, const ScreenFile &file)
{
    const std::string path = directoryPath + "/" + file.name;
    if (!isFileName(file.name)) {
        return "'" + file.name + "' is not a file name";
    }
    struct stat status {};
    if (fstatat(directory, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode)) {
            return "'" + path + "' is a symbolic link";
        }
        if (!S_ISREG(status.st_mode)) {
            return "'" + path + "' is not a regular file";
        }
    } else if (errno != ENOENT) {
        return "'" + path + "': " + systemReason(errno);
    }
    const std::string temporary = "." + file.name + "." + std::to_string(getpid()) + ".tmp";
    FileDescriptor fd(createTemporary(directory, temporary));
    if (fd.get() < 0) {
        return "'" + directoryPath + "/" + temporary + "': " + systemReason(errno);
    }
    std::string reason = writeAll(fd.get(), file.content);
    const std::string closed = fd.closeNow();
    if (reason.empty()) {
        reason = closed;
    }
    if (reason.empty() &&
        renameat(directory, temporary.c_str(), directory, file.name.c_str()) != 0) {
        reason = systemReason(errno);
    }
    if (!reason.empty()) {
        unlinkat(directory, temporary.c_str(), 0);
        return "'" + path + "': " + reason;
    }
    return {};
}

}  // namespace

std::string writeScreenFiles(const std::string &path, const std::vector<ScreenFile> &files)
{
    // A trailing slash would make the system follow a link in the last place.
    std::string directory = path;
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back();
    }
    if (directory.empty()) {
        return "no directory given";
    }
    int fd = openDirectory(directory);
    if (fd < 0 && errno == ENOENT && mkdir(directory.c_str(), 0755) == 0) {
        fd = openDirectory(directory);
    }
    if (fd < 0) {
        return notADirectory(directory, errno);
    }
    const FileDescriptor opened(fd);
    for (const ScreenFile &file : files) {
        const std::string reason = writeOne(opened.get(), directory, file);
        if (!reason.empty()) {
            return reason;
        }
    }
    return {};
}
