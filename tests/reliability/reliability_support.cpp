// reliability_support.cpp - helpers of the reliability tests.
#include "reliability_support.h"

#include <stdexcept>
#include <vector>

#include "port_callback_threads.h"

namespace reliability {

namespace {

constexpr double callbackThreadTimeout = 10;

// Throws instead of returning a status, so a test that goes through configure() or runScript()
// stops there rather than carrying on with the threads still running.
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
    // The console output is already captured in the local above, so it can still be returned once
    // the threads have ended.
    endPortCallbackThreads();
    return console;
}

drivertest::ShellRun runScript(const std::string &script)
{
    const drivertest::ShellRun run = drivertest::runScript(script);
    endPortCallbackThreads();
    return run;
}

// A parameter is one string, name then type, split at the first space: "Gain Int32" gives "Gain".
// With no space, find() yields npos and the whole string comes back.
std::string nameOf(const std::string &parameter)
{
    return parameter.substr(0, parameter.find(' '));
}

// With no space, npos + 1 wraps to 0, so this too returns the whole string.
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
    // Every type not matched above is read as text.
    std::vector<char> text(4096);
    return drivertest::readOctet(port, name, text.data(), text.size()).status;
}

// A failed read is returned at once and nothing is written, so the status alone does not tell
// which half failed.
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
        // The same full mask serves the read and the write, so all 32 bits go back.
        const auto read = drivertest::readUInt32Digital(port, name, 0xFFFFFFFF);
        return read.status != asynSuccess
                   ? read.status
                   : drivertest::writeUInt32Digital(port, name, read.value, 0xFFFFFFFF).status;
    }
    std::vector<char> text(4096);
    // For the text "abc" the value is 4, and 3 characters are written back.
    const auto read = drivertest::readOctet(port, name, text.data(), text.size());
    if (read.status != asynSuccess) {
        return read.status;
    }
    // The read counts the text's NUL.
    return drivertest::writeOctet(port, name, text.data(), read.value - 1).status;
}

}  // namespace reliability
