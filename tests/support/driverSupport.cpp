// driverSupport.cpp - helpers of the tests that drive the port driver on
// the real IOC, asyn and record loader.

// The database's headers without the untyped record support table.
#define USE_TYPED_RSET

#include "driverSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include <asynFloat64SyncIO.h>
#include <asynInt32SyncIO.h>
#include <asynOctetSyncIO.h>
#include <asynPortClient.h>
#include <asynUInt32DigitalSyncIO.h>
#include <dbAccess.h>
#include <dbStaticLib.h>
#include <dbUnitTest.h>
#include <envDefs.h>
#include <epicsThread.h>
#include <errlog.h>
#include <iocsh.h>

#include "databaseRecords.h"
#include "driverClock.h"

#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_LEAK_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_LEAK_SANITIZER 1
#endif
#endif
#ifdef MORVANE_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

extern "C" int morvaneTest_registerRecordDeviceDriver(struct dbBase *pdbbase);

// The test programs link with --wrap=dbLoadRecords, so that every call the
// driver makes passes here on its way to the loader.
extern "C" int __real_dbLoadRecords(const char *filename, const char *substitutions);

namespace {

std::mutex loadCallsMutex;
std::vector<drivertest::LoadCall> recordedLoadCalls;

}  // namespace

extern "C" int __wrap_dbLoadRecords(const char *filename, const char *substitutions)
{
    const int status = __real_dbLoadRecords(filename, substitutions);
    std::lock_guard<std::mutex> guard(loadCallsMutex);
    recordedLoadCalls.push_back({filename != nullptr ? filename : "",
                                 substitutions != nullptr ? substitutions : "", status});
    return status;
}

namespace drivertest {

namespace {

constexpr double requestTimeout = 1.0;
constexpr double autoConnectTimeout = 0.01;

// What every trace line of the driver about a request begins with.
constexpr const char *requestTracePrefix = "Driver 'Morvane', Port ";

// Runs what writes on the console with standard output and error captured;
// the error log's queue is flushed first, so that its lines are in.
// Every port of a test process has a link watch in the background, and
// ports of earlier tests lose their crate when a test serves another: the
// lines of those links (the driver's and asyn's auto-connect ones) come at
// any time and are left out.
std::string withoutBackgroundLinkLines(const std::string &text)
{
    static const std::regex background(
        "^(Morvane port '[^']*': (link to the crate|reconnection: |the crate refused|"
        "the crate holds other boards).*|.* autoConnect could not connect: .*|"
        ".* port is now connected)$");
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, background)) {
            kept += line + "\n";
        }
    }
    if (!text.empty() && text.back() != '\n' && !kept.empty()) {
        kept.pop_back();
    }
    return kept;
}

template <typename Action> Console captured(Action &&action)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action();
    errlogFlush();
    Console console;
    console.out = withoutBackgroundLinkLines(testing::internal::GetCapturedStdout());
    console.err = withoutBackgroundLinkLines(testing::internal::GetCapturedStderr());
    return console;
}

// A client of asyn's client classes that also shows the error message its
// synchronous I/O user was left with.
template <typename Client> class Probe : public Client {
public:
    Probe(const std::string &port, int address, const std::string &param)
        : Client(port.c_str(), address, param.c_str(), requestTimeout)
    {
        this->pasynUserSyncIO_->errorMessage[0] = '\0';
    }
    std::string error() const { return this->pasynUserSyncIO_->errorMessage; }
};

// A client connected to the parameter; asyn's client leaks what its
// constructor allocated when it refuses the name.
template <typename Client>
std::unique_ptr<Probe<Client>> connected(const std::string &port, int address,
                                         const std::string &param)
{
    const AsynLeaksAllowed allowed;
    return std::make_unique<Probe<Client>>(port, address, param);
}

template <typename T> Reply<T> reply(asynStatus status, std::string error, T value)
{
    Reply<T> result;
    result.status = status;
    result.error = std::move(error);
    result.value = value;
    return result;
}

// One connection of an asyn synchronous I/O interface without a name
// lookup, the reason set by hand.
template <typename SyncIO> class ReasonUser {
public:
    ReasonUser(SyncIO *io, const std::string &port, int address, int reason) : io_(io)
    {
        if (io_->connect(port.c_str(), address, &user_, nullptr) != asynSuccess) {
            const std::string why = user_ != nullptr ? user_->errorMessage : "";
            release();
            throw std::runtime_error("cannot connect to " + port + ": " + why);
        }
        user_->reason = reason;
        user_->errorMessage[0] = '\0';
    }
    ~ReasonUser() { release(); }
    ReasonUser(const ReasonUser &) = delete;
    ReasonUser &operator=(const ReasonUser &) = delete;
    asynUser *get() const { return user_; }
    std::string error() const { return user_->errorMessage; }

private:
    void release()
    {
        if (user_ != nullptr) {
            io_->disconnect(user_);
            user_ = nullptr;
        }
    }
    SyncIO *io_;
    asynUser *user_ = nullptr;
};

std::set<std::pair<std::string, int>> capturedAddresses;
std::mutex capturedAddressesMutex;

}  // namespace

AsynLeaksAllowed::AsynLeaksAllowed()
{
#ifdef MORVANE_LEAK_SANITIZER
    __lsan_disable();
#endif
}

AsynLeaksAllowed::~AsynLeaksAllowed()
{
#ifdef MORVANE_LEAK_SANITIZER
    __lsan_enable();
#endif
}

namespace {

// The ports a test named: when it ends they log out of their crate, as an
// IOC's ports do at exit, so that no link watch of theirs (keepalive, new
// log-ins) reaches the crate of a later test.
class PortRetirement : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo &) override
    {
        for (const std::string &port : ofThisTest_) {
            if (Morvane *driver = driverOf(port)) {
                driver->logOut();
            }
        }
        ofThisTest_.clear();
    }
    void named(const std::string &port) { ofThisTest_.push_back(port); }

private:
    std::vector<std::string> ofThisTest_;
};

PortRetirement &portRetirement()
{
    static PortRetirement *retirement = [] {
        auto *listener = new PortRetirement;
        testing::UnitTest::GetInstance()->listeners().Append(listener);
        return listener;
    }();
    return *retirement;
}

}  // namespace

std::string uniquePort(const std::string &stem)
{
    static int counter = 0;
    static std::vector<std::string> *ports = [] {
        std::atexit([] {
            for (const std::string &port : *ports) {
                unlink(infoFilePath(port).c_str());
            }
        });
        return new std::vector<std::string>;
    }();
    ports->push_back(stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
    portRetirement().named(ports->back());
    return ports->back();
}

std::string uniquePrefix(const std::string &stem)
{
    static int counter = 0;
    return stem + std::to_string(++counter) + ":";
}

void registerSupport()
{
    static std::once_flag once;
    std::call_once(once, [] {
        epicsEnvSet("EPICS_DB_INCLUDE_PATH", MORVANE_TOP "/db");
        // A new port waits this long for its thread to connect it; asyn can
        // miss the connection when it comes at once and then waits it out
        // (0.5 s by default).  Requests queued earlier wait for the
        // connection on the port's thread all the same.
        pasynManager->setAutoConnectTimeout(autoConnectTimeout);
        testdbPrepare();
        testdbReadDatabase("morvaneTest.dbd", nullptr, nullptr);
        if (morvaneTest_registerRecordDeviceDriver(pdbbase) != 0) {
            throw std::runtime_error("morvaneTest_registerRecordDeviceDriver failed");
        }
    });
}

void deleteRecords()
{
    registerSupport();
    freeAllRecords();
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
    hvsim::Property p = hvsim::build::numberProperty(name, type, mode, number);
    p.text = text;
    return p;
}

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

hvsim::CrateDescription smallCrate()
{
    using namespace hvsim;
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

Console configure(const std::string &port, int systemType, const char *ipAddr, const char *userName,
                  const char *password)
{
    return captured([&] {
        MorvaneConfig(port.c_str(), systemType, const_cast<char *>(ipAddr), userName, password);
    });
}

ShellRun runScript(const std::string &script)
{
    char path[] = "/tmp/morvane_test_script_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        throw std::runtime_error("cannot make a script file");
    }
    close(fd);
    std::ofstream(path) << script;
    int status = 0;
    const Console console = captured([&] { status = iocshLoad(path, nullptr); });
    unlink(path);
    return {status, console};
}

ShellRun loadScript(const std::string &path, const std::string &macros)
{
    int status = 0;
    const Console console = captured([&] { status = iocshLoad(path.c_str(), macros.c_str()); });
    return {status, console};
}

Morvane *driverOf(const std::string &port)
{
    return dynamic_cast<Morvane *>(static_cast<asynPortDriver *>(findAsynPortDriver(port.c_str())));
}

bool waitForLink(const Morvane &driver, bool up)
{
    for (int i = 0; i < 1000; ++i) {
        if (driver.linkUp() == up) {
            return true;
        }
        if (driverClock().manual() && i % 10 == 0) {
            driverClock().advance(1.0);
        }
        epicsThreadSleep(0.01);
    }
    return driver.linkUp() == up;
}

std::string infoFilePath(const std::string &port)
{
    return "/tmp/Morvane_" + port + "_crateInfo.txt";
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

const char *const linkHealthParameters[] = {"DRV_CONNECTED", "DRV_LINK_ERROR", "DRV_RECONNECTS"};

bool isLinkHealthParameter(const std::string &name)
{
    for (const char *health : linkHealthParameters) {
        if (name == health) {
            return true;
        }
    }
    return false;
}

bool bindsLinkHealth(const std::string &macros)
{
    for (const char *health : linkHealthParameters) {
        if (macros.find(std::string(",PARAM=") + health + ",") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool isLinkHealthRecord(const std::string &name)
{
    for (const char *suffix : {"DRV:CONNECTED:Rd", "DRV:LINK_ERROR:Rd", "DRV:RECONNECTS:Rd"}) {
        const std::string s(suffix);
        if (name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> parameters(const std::string &port, bool withLinkHealth)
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
        if (withLinkHealth || !isLinkHealthParameter(name)) {
            result.push_back(std::string(name) + " " + typeName);
        }
    }
}

Reply<epicsInt32> readInt32(const std::string &port, const std::string &param, int address)
{
    const auto client = connected<asynInt32Client>(port, address, param);
    epicsInt32 value = 0;
    const asynStatus status = client->read(&value);
    return reply(status, client->error(), value);
}

Result writeInt32(const std::string &port, const std::string &param, epicsInt32 value, int address)
{
    const auto client = connected<asynInt32Client>(port, address, param);
    const asynStatus status = client->write(value);
    return {status, client->error()};
}

Reply<epicsUInt32> readUInt32Digital(const std::string &port, const std::string &param,
                                     epicsUInt32 mask, int address)
{
    const auto client = connected<asynUInt32DigitalClient>(port, address, param);
    epicsUInt32 value = 0;
    const asynStatus status = client->read(&value, mask);
    return reply(status, client->error(), value);
}

Result writeUInt32Digital(const std::string &port, const std::string &param, epicsUInt32 value,
                          epicsUInt32 mask, int address)
{
    const auto client = connected<asynUInt32DigitalClient>(port, address, param);
    const asynStatus status = client->write(value, mask);
    return {status, client->error()};
}

Reply<epicsFloat64> readFloat64(const std::string &port, const std::string &param, int address)
{
    const auto client = connected<asynFloat64Client>(port, address, param);
    epicsFloat64 value = 0;
    const asynStatus status = client->read(&value);
    return reply(status, client->error(), value);
}

Result writeFloat64(const std::string &port, const std::string &param, epicsFloat64 value,
                    int address)
{
    const auto client = connected<asynFloat64Client>(port, address, param);
    const asynStatus status = client->write(value);
    return {status, client->error()};
}

Reply<size_t> readOctet(const std::string &port, const std::string &param, char *buffer,
                        size_t maxChars, int address)
{
    const auto client = connected<asynOctetClient>(port, address, param);
    size_t nActual = 0;
    int eomReason = 0;
    const asynStatus status = client->read(buffer, maxChars, &nActual, &eomReason);
    return reply(status, client->error(), nActual);
}

Reply<size_t> writeOctet(const std::string &port, const std::string &param, const char *buffer,
                         size_t maxChars, int address)
{
    const auto client = connected<asynOctetClient>(port, address, param);
    size_t nActual = 0;
    const asynStatus status = client->write(buffer, maxChars, &nActual);
    return reply(status, client->error(), nActual);
}

ReasonRequests::ReasonRequests(std::string port, int address, int reason)
    : port_(std::move(port)), address_(address), reason_(reason)
{}

Reply<epicsInt32> ReasonRequests::readInt32() const
{
    ReasonUser<asynInt32SyncIO> user(pasynInt32SyncIO, port_, address_, reason_);
    epicsInt32 value = 0;
    const asynStatus status = pasynInt32SyncIO->read(user.get(), &value, requestTimeout);
    return reply(status, user.error(), value);
}

Result ReasonRequests::writeInt32(epicsInt32 value) const
{
    ReasonUser<asynInt32SyncIO> user(pasynInt32SyncIO, port_, address_, reason_);
    const asynStatus status = pasynInt32SyncIO->write(user.get(), value, requestTimeout);
    return {status, user.error()};
}

Reply<epicsUInt32> ReasonRequests::readUInt32Digital(epicsUInt32 mask) const
{
    ReasonUser<asynUInt32DigitalSyncIO> user(pasynUInt32DigitalSyncIO, port_, address_, reason_);
    epicsUInt32 value = 0;
    const asynStatus status =
        pasynUInt32DigitalSyncIO->read(user.get(), &value, mask, requestTimeout);
    return reply(status, user.error(), value);
}

Result ReasonRequests::writeUInt32Digital(epicsUInt32 value, epicsUInt32 mask) const
{
    ReasonUser<asynUInt32DigitalSyncIO> user(pasynUInt32DigitalSyncIO, port_, address_, reason_);
    const asynStatus status =
        pasynUInt32DigitalSyncIO->write(user.get(), value, mask, requestTimeout);
    return {status, user.error()};
}

Reply<epicsFloat64> ReasonRequests::readFloat64() const
{
    ReasonUser<asynFloat64SyncIO> user(pasynFloat64SyncIO, port_, address_, reason_);
    epicsFloat64 value = 0;
    const asynStatus status = pasynFloat64SyncIO->read(user.get(), &value, requestTimeout);
    return reply(status, user.error(), value);
}

Result ReasonRequests::writeFloat64(epicsFloat64 value) const
{
    ReasonUser<asynFloat64SyncIO> user(pasynFloat64SyncIO, port_, address_, reason_);
    const asynStatus status = pasynFloat64SyncIO->write(user.get(), value, requestTimeout);
    return {status, user.error()};
}

Reply<size_t> ReasonRequests::readOctet(char *buffer, size_t maxChars) const
{
    ReasonUser<asynOctetSyncIO> user(pasynOctetSyncIO, port_, address_, reason_);
    size_t nActual = 0;
    int eomReason = 0;
    const asynStatus status =
        pasynOctetSyncIO->read(user.get(), buffer, maxChars, requestTimeout, &nActual, &eomReason);
    return reply(status, user.error(), nActual);
}

Reply<size_t> ReasonRequests::writeOctet(const char *buffer, size_t maxChars) const
{
    ReasonUser<asynOctetSyncIO> user(pasynOctetSyncIO, port_, address_, reason_);
    size_t nActual = 0;
    const asynStatus status =
        pasynOctetSyncIO->write(user.get(), buffer, maxChars, requestTimeout, &nActual);
    return reply(status, user.error(), nActual);
}

PortUser::PortUser(const std::string &port, int address)
    : user_(pasynManager->createAsynUser(nullptr, nullptr))
{
    if (pasynManager->connectDevice(user_, port.c_str(), address) != asynSuccess) {
        const std::string why = user_->errorMessage;
        pasynManager->freeAsynUser(user_);
        throw std::runtime_error("cannot connect to " + port + ": " + why);
    }
}

PortUser::~PortUser()
{
    pasynManager->disconnect(user_);
    pasynManager->freeAsynUser(user_);
}

TraceCapture::TraceCapture(const std::string &port, int address)
    : user_(pasynManager->createAsynUser(nullptr, nullptr))
{
    if (pasynManager->connectDevice(user_, port.c_str(), address) != asynSuccess) {
        pasynManager->freeAsynUser(user_);
        throw std::runtime_error("no trace of " + port + ": not a port");
    }
    {
        // asyn closes a trace file when another replaces it: two captures
        // of one address would close each other's.
        std::lock_guard<std::mutex> guard(capturedAddressesMutex);
        if (!capturedAddresses.insert({port, address}).second) {
            pasynManager->disconnect(user_);
            pasynManager->freeAsynUser(user_);
            throw std::logic_error("the trace of " + port + " is captured already");
        }
    }
    previousFile_ = pasynTrace->getTraceFile(user_);
    previousInfoMask_ = pasynTrace->getTraceInfoMask(user_);
    file_ = open_memstream(&buffer_, &size_);
    pasynTrace->setTraceFile(user_, file_);
    pasynTrace->setTraceInfoMask(user_,
                                 ASYN_TRACEINFO_TIME | ASYN_TRACEINFO_PORT | ASYN_TRACEINFO_SOURCE);
}

TraceCapture::~TraceCapture()
{
    const char *port = "";
    pasynManager->getPortName(user_, &port);
    int address = 0;
    pasynManager->getAddr(user_, &address);
    {
        std::lock_guard<std::mutex> guard(capturedAddressesMutex);
        capturedAddresses.erase({port, address});
    }
    pasynTrace->setTraceInfoMask(user_, previousInfoMask_);
    // asyn closes the memory stream as the previous file takes its place.
    pasynTrace->setTraceFile(user_, previousFile_);
    std::free(buffer_);
    pasynManager->disconnect(user_);
    pasynManager->freeAsynUser(user_);
}

std::string TraceCapture::raw()
{
    pasynTrace->lock(user_);
    std::fflush(file_);
    std::string text(buffer_, size_);
    pasynTrace->unlock(user_);
    return text;
}

std::vector<TraceLine> TraceCapture::entries()
{
    // "2026/01/02 10:11:12.123 [PORT,0,5] [../drvMorvane.cpp:612] text"
    static const std::regex head(
        R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} \[(.*),(-?\d+),(-?\d+)\] \[([^\]]*)\] )");
    std::vector<TraceLine> result;
    std::istringstream text(raw());
    for (std::string line; std::getline(text, line);) {
        std::smatch match;
        if (std::regex_search(line, match, head)) {
            TraceLine entry;
            entry.port = match[1];
            entry.address = std::stoi(match[2]);
            entry.reason = std::stoi(match[3]);
            entry.source = match[4];
            entry.text = match.suffix();
            result.push_back(std::move(entry));
        } else if (!result.empty()) {
            // A text that holds line feeds goes on in the lines after it.
            result.back().text += "\n" + line;
        } else {
            result.push_back(TraceLine{"", 0, 0, "", line});
        }
    }
    return result;
}

std::vector<std::string> TraceCapture::lines()
{
    std::vector<std::string> result;
    for (const TraceLine &entry : entries()) {
        result.push_back(entry.text);
    }
    return result;
}

std::vector<std::string> TraceCapture::driverLines()
{
    std::vector<std::string> result;
    for (const TraceLine &entry : entries()) {
        if (entry.text.rfind(requestTracePrefix, 0) == 0) {
            result.push_back(entry.text);
        }
    }
    return result;
}

std::vector<LoadCall> loadCalls(bool withLinkHealth)
{
    std::lock_guard<std::mutex> guard(loadCallsMutex);
    std::vector<LoadCall> calls;
    for (const LoadCall &call : recordedLoadCalls) {
        if (withLinkHealth || !bindsLinkHealth(call.macros)) {
            calls.push_back(call);
        }
    }
    return calls;
}

void clearLoadCalls()
{
    std::lock_guard<std::mutex> guard(loadCallsMutex);
    recordedLoadCalls.clear();
}

std::vector<LoadCall> loadCallsFor(const std::string &port, const std::string &param)
{
    const std::string binding = ",PORT=" + port + ",PARAM=" + param + ",";
    std::vector<LoadCall> result;
    for (const LoadCall &call : loadCalls()) {
        if (call.macros.find(binding) != std::string::npos) {
            result.push_back(call);
        }
    }
    return result;
}

namespace {

Record recordAt(DBENTRY *entry, const std::vector<std::string> &fieldNames)
{
    Record record;
    record.type = dbGetRecordTypeName(entry);
    record.name = dbGetRecordName(entry);
    const auto take = [&record, entry] {
        if (const char *value = dbGetString(entry)) {
            record.fields[dbGetFieldName(entry)] = value;
        }
    };
    if (fieldNames.empty()) {
        for (long status = dbFirstField(entry, 0); status == 0; status = dbNextField(entry, 0)) {
            take();
        }
    }
    for (const std::string &name : fieldNames) {
        if (dbFindField(entry, name.c_str()) == 0) {
            take();
        }
    }
    return record;
}

}  // namespace

std::vector<Record> records(const std::vector<std::string> &fieldNames, bool withLinkHealth)
{
    std::vector<Record> result;
    if (pdbbase == nullptr) {
        return result;
    }
    DBENTRY entry;
    dbInitEntry(pdbbase, &entry);
    for (long type = dbFirstRecordType(&entry); type == 0; type = dbNextRecordType(&entry)) {
        for (long rec = dbFirstRecord(&entry); rec == 0; rec = dbNextRecord(&entry)) {
            if (!dbIsAlias(&entry) &&
                (withLinkHealth || !isLinkHealthRecord(dbGetRecordName(&entry)))) {
                result.push_back(recordAt(&entry, fieldNames));
            }
        }
    }
    dbFinishEntry(&entry);
    return result;
}

std::optional<Record> findRecord(const std::string &name)
{
    if (pdbbase == nullptr) {
        return std::nullopt;
    }
    DBENTRY entry;
    dbInitEntry(pdbbase, &entry);
    std::optional<Record> result;
    if (dbFindRecord(&entry, name.c_str()) == 0) {
        result = recordAt(&entry, {});
    }
    dbFinishEntry(&entry);
    return result;
}

std::optional<std::string> infoOf(const std::string &recordName, const std::string &infoName)
{
    if (pdbbase == nullptr) {
        return std::nullopt;
    }
    DBENTRY entry;
    dbInitEntry(pdbbase, &entry);
    std::optional<std::string> result;
    if (dbFindRecord(&entry, recordName.c_str()) == 0 &&
        dbFindInfo(&entry, infoName.c_str()) == 0) {
        result = dbGetInfoString(&entry);
    }
    dbFinishEntry(&entry);
    return result;
}

std::map<std::string, std::string> fieldsOf(const Record &record,
                                            const std::vector<std::string> &names)
{
    std::map<std::string, std::string> result;
    for (const std::string &name : names) {
        const auto field = record.fields.find(name);
        if (field != record.fields.end()) {
            result.insert(*field);
        }
    }
    return result;
}

}  // namespace drivertest
