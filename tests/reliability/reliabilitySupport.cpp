// reliabilitySupport.cpp - helpers of the reliability tests.
#include "reliabilitySupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "pathCommands.h"
#include "portCallbackThreads.h"

namespace reliability {

namespace {

constexpr double callbackThreadTimeout = 10;

// A new empty directory below /tmp.
std::string scratchDirectory()
{
    char name[] = "/tmp/morvane_written_XXXXXX";
    if (mkdtemp(name) == nullptr) {
        throw std::runtime_error("cannot make a directory for the files a port writes");
    }
    return name;
}

void endPortCallbackThreads()
{
    if (!cratefuzz::releasePortCallbackThreads(callbackThreadTimeout)) {
        throw std::runtime_error("asyn's port callback threads did not end");
    }
}

}  // namespace

drivertest::Console configure(const std::string &port, int systemType, const char *ipAddr,
                              const char *userName, const char *password)
{
    const drivertest::Console console =
        drivertest::configure(port, systemType, ipAddr, userName, password);
    endPortCallbackThreads();
    return console;
}

drivertest::ShellRun runScript(const std::string &script)
{
    const drivertest::ShellRun run = drivertest::runScript(script);
    endPortCallbackThreads();
    return run;
}

std::string nameOf(const std::string &parameter)
{
    return parameter.substr(0, parameter.find(' '));
}

std::string typeOf(const std::string &parameter)
{
    return parameter.substr(parameter.find(' ') + 1);
}

asynStatus readParameter(const std::string &port, const std::string &parameter)
{
    const std::string name = nameOf(parameter);
    const std::string type = typeOf(parameter);
    if (type == "Int32") {
        return drivertest::readInt32(port, name).status;
    }
    if (type == "Float64") {
        return drivertest::readFloat64(port, name).status;
    }
    if (type == "UInt32Digital") {
        return drivertest::readUInt32Digital(port, name, 0xFFFFFFFF).status;
    }
    std::vector<char> text(4096);
    return drivertest::readOctet(port, name, text.data(), text.size()).status;
}

asynStatus readAndWriteBack(const std::string &port, const std::string &parameter)
{
    const std::string name = nameOf(parameter);
    const std::string type = typeOf(parameter);
    if (type == "Int32") {
        const auto read = drivertest::readInt32(port, name);
        return read.status != asynSuccess ? read.status
                                          : drivertest::writeInt32(port, name, read.value).status;
    }
    if (type == "Float64") {
        const auto read = drivertest::readFloat64(port, name);
        return read.status != asynSuccess ? read.status
                                          : drivertest::writeFloat64(port, name, read.value).status;
    }
    if (type == "UInt32Digital") {
        const auto read = drivertest::readUInt32Digital(port, name, 0xFFFFFFFF);
        return read.status != asynSuccess
                   ? read.status
                   : drivertest::writeUInt32Digital(port, name, read.value, 0xFFFFFFFF).status;
    }
    std::vector<char> text(4096);
    const auto read = drivertest::readOctet(port, name, text.data(), text.size());
    if (read.status != asynSuccess) {
        return read.status;
    }
    // The read counts the text's NUL.
    return drivertest::writeOctet(port, name, text.data(), read.value - 1).status;
}

PasswordFile::PasswordFile(const std::string &content, mode_t mode)
{
    char directory[] = "/tmp/morvane_password_XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        throw std::runtime_error("cannot make a directory for a password file");
    }
    directory_ = directory;
    path_ = directory_ + "/password";
    std::ofstream(path_) << content;
    if (chmod(path_.c_str(), mode) != 0 || symlink(path_.c_str(), link().c_str()) != 0 ||
        mkdir(this->directory().c_str(), 0700) != 0 || mkfifo(fifo().c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make the things next to a password file");
    }
}

PasswordFile::~PasswordFile()
{
    std::remove(path_.c_str());
    std::remove(link().c_str());
    rmdir(directory().c_str());
    std::remove(fifo().c_str());
    rmdir(directory_.c_str());
}

std::string PasswordFile::link() const
{
    return directory_ + "/link";
}

std::string PasswordFile::directory() const
{
    return directory_ + "/directory";
}

std::string PasswordFile::fifo() const
{
    return directory_ + "/fifo";
}

std::string PasswordFile::missing() const
{
    return directory_ + "/missing";
}

WrittenFiles::WrittenFiles() : cache_(scratchDirectory()), screens_(scratchDirectory())
{
    MorvaneSetDiscoveryCache(cache_.c_str());
    MorvaneSetScreenDirectory(screens_.c_str());
}

WrittenFiles::~WrittenFiles()
{
    MorvaneSetDiscoveryCache("");
    MorvaneSetScreenDirectory("");
    std::error_code ignored;
    std::filesystem::remove_all(cache_, ignored);
    std::filesystem::remove_all(screens_, ignored);
}

std::vector<std::string> WrittenFiles::names() const
{
    std::vector<std::string> names;
    for (const std::string &file : files()) {
        names.push_back(std::filesystem::path(file).filename());
    }
    return names;
}

std::string WrittenFiles::text() const
{
    std::string text;
    for (const std::string &file : files()) {
        text += file + "\n" + drivertest::readFile(file);
    }
    return text;
}

std::vector<std::string> WrittenFiles::files() const
{
    std::vector<std::string> files;
    for (const std::string &directory : {cache_, screens_}) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(directory)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

}  // namespace reliability
