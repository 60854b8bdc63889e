// driver_support.cpp - helpers of the port driver tests.
#include "driver_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include <asynStandin.h>
#include <epicsExport.h>
#include <iocshStandin.h>

extern "C" REGISTRAR pvar_func_asynRegister;
extern "C" REGISTRAR pvar_func_drvMorvaneRegister;

// The test programs link with --wrap=dbLoadRecords, so that every call the
// driver makes passes here on its way to the loader.
extern "C" int __real_dbLoadRecords(const char *filename, const char *substitutions);

namespace {

// Guards recordedLoadCalls, which the wrapper fills and the tests read and clear.
std::mutex loadCallsMutex;
std::vector<drivertest::LoadCall> recordedLoadCalls;

}  // namespace

extern "C" int __wrap_dbLoadRecords(const char *filename, const char *substitutions)
{
    {
        std::lock_guard<std::mutex> guard(loadCallsMutex);
        recordedLoadCalls.push_back(
            {filename != nullptr ? filename : "", substitutions != nullptr ? substitutions : ""});
    }
    return __real_dbLoadRecords(filename, substitutions);
}

namespace drivertest {

std::string uniquePort(const std::string &stem)
{
    static int counter = 0;
    static std::vector<std::string> *ports = [] {
        // The crate information files of these ports go when the program ends.
        std::atexit([] {
            for (const std::string &port : *ports) {
                unlink(infoFilePath(port).c_str());
            }
        });
        return new std::vector<std::string>;
    }();
    ports->push_back(stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
    return ports->back();
}

void registerSupport()
{
    static std::once_flag once;
    std::call_once(once, [] {
        (*pvar_func_asynRegister)();
        (*pvar_func_drvMorvaneRegister)();
    });
}

hvsim::Parameter numeric(const std::string &name, unsigned mode, double value, float min, float max,
                         std::uint16_t unit, std::int8_t exp)
{
    return hvsim::build::numeric(name, mode, value, min, max, unit, exp);
}

hvsim::Parameter onOff(const std::string &name, unsigned mode, bool on, const std::string &onText,
                       const std::string &offText)
{
    return hvsim::build::onOff(name, mode, on ? 1 : 0, onText, offText);
}

hvsim::Parameter word(const std::string &name, unsigned type, unsigned mode, double value)
{
    return hvsim::build::ofType(name, type, mode, value);
}

hvsim::Property property(const std::string &name, unsigned type, unsigned mode, double number,
                         const std::string &text)
{
    // A property carries a number and a text, so one helper serves all types; smallCrate passes 0
    // as the number for its string properties and no text for the numeric ones.
    hvsim::Property p = hvsim::build::numberProperty(name, type, mode, number);
    p.text = text;
    return p;
}

// Tests choose the model, the parameters and the channels. Serial number and firmware version are
// the same for all boards made here, and the description follows from the model: A1536 gives
// "A1536 test board".
hvsim::Board board(const std::string &model, std::vector<hvsim::Parameter> parameters,
                   std::vector<std::vector<hvsim::Parameter>> channels)
{
    hvsim::Board b;
    b.model = model;
    b.description = model + " test board";
    b.serial = 42;
    b.fwMajor = 1;
    b.fwMinor = 2;
    b.parameters = std::move(parameters);
    b.channels = std::move(channels);
    return b;
}

// The position in the vector is the slot number, and an empty optional stands for a slot without a
// board.
hvsim::CrateDescription crateWith(std::vector<hvsim::Property> properties,
                                  std::vector<std::optional<hvsim::Board>> slots)
{
    hvsim::CrateDescription crate;
    crate.systemType = 2;
    crate.user = "admin";
    crate.password = "admin";
    crate.properties = std::move(properties);
    crate.slots = std::move(slots);
    crate.live = false;
    return crate;
}

// A crate that holds one of each case: a board with two channels in slot 0, an empty slot 1, and a
// board with parameters of its own but no channels in slot 2.
hvsim::CrateDescription smallCrate()
{
    using namespace hvsim;
    // The values depend on the channel number, so a reading shows which channel it came from:
    // V0Set is 100 and 101, IMon 1.5 and 2.5, and ChToGroup 0 and 1.
    const auto channel = [](int ch) {
        return std::vector<Parameter>{
            numeric("V0Set", modeRW, 100 + ch, 0, 8000),
            numeric("IMon", modeRO, 1.5 + ch, 0, 3000, 1, -6),
            word("Status", typeChStatus, modeRO, 5),
            onOff("Pw", modeRW, true),
            word("ChToGroup", typeBinary, modeRW, ch),
        };
    };
    return crateWith(
        {
            property("Name", propString, modeRW, 0, "crate one"),
            property("SwRelease", propString, modeRO, 0, "1.8.3"),
            property("Temp", propReal, modeRO, 34.5),
            property("TempAlarm", propReal, modeRW, 55),
            property("HvPwSM", propUInt16, modeRO, 3),
            property("HVClkConf", propUInt32, modeRW, 1),
            property("ClearAlarm", propBoolean, modeWO, 0),
            property("Odd", propInt32, 3, 7),
        },
        {
            board("A1536",
                  {word("BdStatus", typeBdStatus, modeRO, 0),
                   numeric("HVMax", modeRO, 3400, 0, 3500),
                   onOff("ClkEn", modeRW, false, "Enabled", "Disabled"),
                   word("ChStat", typeChStatus, modeRW, 0)},
                  {channel(0), channel(1)}),
            std::nullopt,
            board("A1834", {numeric("Temp", modeRO, 31, -20, 100, 4)}, {}),
        });
}

ShellRun runScript(const std::string &script)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = iocshStandin::runScript(script);
    Console console;
    console.out = testing::internal::GetCapturedStdout();
    console.err = testing::internal::GetCapturedStderr();
    return {status, console};
}

Console configure(const std::string &port, int systemType, const char *ipAddr, const char *userName,
                  const char *password)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MorvaneConfig(port.c_str(), systemType, const_cast<char *>(ipAddr), userName, password);
    Console console;
    console.out = testing::internal::GetCapturedStdout();
    console.err = testing::internal::GetCapturedStderr();
    return console;
}

Morvane *driverOf(const std::string &port)
{
    return dynamic_cast<Morvane *>(asynStandin::findPort(port.c_str()));
}

// Has to agree with the name the driver gives its file, as both the tests and the clean-up at exit
// rely on it.
std::string infoFilePath(const std::string &port)
{
    return "/tmp/Morvane_" + port + "_crateInfo.txt";
}

// Returns an empty string for a file that cannot be opened, so a missing file and an empty one
// look the same to the caller.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> parameters(const std::string &port)
{
    std::vector<std::string> result;
    Morvane *driver = driverOf(port);
    if (driver == nullptr) {
        return result;
    }
    for (int index = 0;; ++index) {
        const char *name = nullptr;
        asynParamType type = asynParamNotDefined;
        if (driver->getParamName(index, &name) != asynSuccess ||
            driver->getParamType(index, &type) != asynSuccess) {
            return result;
        }
        const char *typeName = type == asynParamInt32           ? "Int32"
                               : type == asynParamUInt32Digital ? "UInt32Digital"
                               : type == asynParamFloat64       ? "Float64"
                               : type == asynParamOctet         ? "Octet"
                                                                : "other";
        result.push_back(std::string(name) + " " + typeName);
    }
}

TraceCapture::TraceCapture() : file_(open_memstream(&buffer_, &size_))
{
    asynStandin::setTraceFile(file_);
}

TraceCapture::~TraceCapture()
{
    asynStandin::setTraceFile(nullptr);
    std::fclose(file_);
    std::free(buffer_);
}

std::string TraceCapture::raw()
{
    std::fflush(file_);
    return std::string(buffer_, size_);
}

std::vector<std::string> TraceCapture::lines()
{
    std::vector<std::string> result;
    std::istringstream text(raw());
    for (std::string line; std::getline(text, line);) {
        const auto start = line.find("Driver '");
        result.push_back(start == std::string::npos ? line : line.substr(start));
    }
    return result;
}

std::vector<LoadCall> loadCalls()
{
    std::lock_guard<std::mutex> guard(loadCallsMutex);
    return recordedLoadCalls;
}

void clearLoadCalls()
{
    std::lock_guard<std::mutex> guard(loadCallsMutex);
    recordedLoadCalls.clear();
}

std::vector<LoadCall> loadCallsFor(const std::string &port, const std::string &param)
{
    // The commas around the binding compare whole names: a search for V0 does not find
    // PARAM=V0SET. PORT and PARAM must follow each other in this order in the macro text.
    const std::string binding = ",PORT=" + port + ",PARAM=" + param + ",";
    std::vector<LoadCall> result;
    // loadCalls takes the mutex itself, so it must not be held here, as a std::mutex cannot be
    // locked twice by one thread.
    for (const LoadCall &call : loadCalls()) {
        if (call.macros.find(binding) != std::string::npos) {
            result.push_back(call);
        }
    }
    return result;
}

}  // namespace drivertest
