// reliabilitySupport.h - what the reliability tests add to the driver test
// support (driverSupport.h).
//
// asyn's port driver starts with every port a thread that polls every
// millisecond until an IOC runs (portCallbackThreads.h); these tests make
// hundreds of ports and run no IOC, and under valgrind so many polling
// threads would take most of the time.  The configurations here end those
// threads of the ports they made.
#ifndef MORVANE_TESTS_RELIABILITY_SUPPORT_H
#define MORVANE_TESTS_RELIABILITY_SUPPORT_H

#include <sys/types.h>

#include <string>
#include <vector>

#include <asynDriver.h>

#include "driverSupport.h"

namespace reliability {

// drivertest::configure, then no port callback thread left.
drivertest::Console configure(const std::string &port, int systemType = 2,
                              const char *ipAddr = "10.0.0.1", const char *userName = "admin",
                              const char *password = "admin");
// drivertest::runScript, then no port callback thread left.
drivertest::ShellRun runScript(const std::string &script);

// A parameter as drivertest::parameters gives it ("NAME type"): its name
// and its type.
std::string nameOf(const std::string &parameter);
std::string typeOf(const std::string &parameter);

// Reads the parameter with asyn's client of its type, a text into a buffer
// of 4096 characters.
asynStatus readParameter(const std::string &port, const std::string &parameter);
// Reads it and writes back what it read (a read-only item ignores the
// write); the status of the read, or of the write when the read succeeded.
asynStatus readAndWriteBack(const std::string &port, const std::string &parameter);

// A password file (of the mode given) in a directory of its own below /tmp,
// with a symbolic link to it, a directory and a FIFO beside it; all removed
// at the end.
class PasswordFile {
public:
    explicit PasswordFile(const std::string &content, mode_t mode = 0600);
    ~PasswordFile();
    PasswordFile(const PasswordFile &) = delete;
    PasswordFile &operator=(const PasswordFile &) = delete;

    const std::string &path() const { return path_; }
    // The paths beside the file, and one with nothing there.
    std::string link() const;
    std::string directory() const;
    std::string fifo() const;
    std::string missing() const;

private:
    std::string directory_;
    std::string path_;
};

// While one lives, the ports configured keep their discovery cache and
// write their screens in directories of its own below /tmp, removed with
// what they hold at the end; then neither is kept or written.
class WrittenFiles {
public:
    WrittenFiles();
    ~WrittenFiles();
    WrittenFiles(const WrittenFiles &) = delete;
    WrittenFiles &operator=(const WrittenFiles &) = delete;

    // The names of the files written there.
    std::vector<std::string> names() const;
    // Every file's path and content.
    std::string text() const;

private:
    std::vector<std::string> files() const;

    std::string cache_;
    std::string screens_;
};

}  // namespace reliability

#endif  // MORVANE_TESTS_RELIABILITY_SUPPORT_H
