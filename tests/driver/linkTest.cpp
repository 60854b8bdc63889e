// linkTest.cpp - the port's link to its crate on a real asyn port: a cut
// found by a request or by the keepalive, the port refusing everything while
// it lasts, the log-in again by itself, the crates it will not serve again,
// the timing of its tries, and what many cuts leave behind.
//
// Every test runs on the manual driver clock, switched on before its port
// is configured, so that the port's link watch follows the clock from its
// first wait.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <CAENHVWrapper.h>
#include <asynPortDriver.h>
#include <asynShellCommands.h>
#include <epicsThread.h>
#include <errlog.h>

#include "driverClock.h"
#include "driverSupport.h"

using namespace drivertest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

namespace {

const char *const setPoint = "S00_C00_V0SET";
constexpr double setPointValue = 100;  // smallCrate's V0Set of slot 0, channel 0
const char *const notSentLine =
    "not sent: the link to the crate is down or was down when this was asked";

// Polls done() until it holds or `seconds` of real time have passed.
bool eventually(const std::function<bool()> &done, double seconds = 5.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        epicsThreadSleep(0.002);
    }
    return true;
}

// A short real wait after the driver clock has moved: the link watch looks
// at a manual clock every 5 ms, so what it has not done by then is taken as
// not done.  A check after it can miss a late fault, never invent one.
void settle()
{
    epicsThreadSleep(0.02);
}

void advance(double seconds)
{
    driverClock().advance(seconds);
}

std::size_t threadCount()
{
    std::size_t count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

std::vector<std::string> linesNaming(const std::string &text, const std::string &what)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(what) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Runs a request on a thread of its own.  asyn keeps a lock for each thread
// that makes a request and never frees it when the thread ends;
// LeakSanitizer leaves it out.
template <typename Request> auto onAThreadOfItsOwn(Request request)
{
    return std::async(std::launch::async, [request] {
        const AsynLeaksAllowed allowed;
        return request();
    });
}

// Standard error captured while it lives.
class StderrCapture {
public:
    StderrCapture() { testing::internal::CaptureStderr(); }
    ~StderrCapture() { (void)text(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // What was written so far; the capture ends.
    std::string text()
    {
        if (active_) {
            errlogFlush();
            text_ = testing::internal::GetCapturedStderr();
            active_ = false;
        }
        return text_;
    }

private:
    bool active_ = true;
    std::string text_;
};

// The port's lock held while it lives, as a request holds it.
class HeldPortLock {
public:
    explicit HeldPortLock(asynPortDriver &driver) : driver_(driver) { driver_.lock(); }
    ~HeldPortLock() { driver_.unlock(); }
    HeldPortLock(const HeldPortLock &) = delete;
    HeldPortLock &operator=(const HeldPortLock &) = delete;

private:
    asynPortDriver &driver_;
};

// Every test's crate answers at an address of its own.
std::string nextCrateAddress()
{
    static int count = 0;
    ++count;
    return "10.77." + std::to_string(count / 250) + "." + std::to_string(count % 250 + 1);
}

// The crate of the test, and the crate that answers every other address.
constexpr std::size_t testCrate = 0;
constexpr std::size_t otherAddresses = 1;

// From now on the crate refuses every log-in.
void refuseLogIns(std::size_t crateIndex)
{
    hvsim::Fault refusal;
    refusal.call = "CAENHV_InitSystem";
    refusal.result = hvsim::resultUserPasswordFailed;
    refusal.error = "No log-in here";
    hvsim::addFault(refusal, crateIndex);
}

// The first handle no earlier test's port can hold.
int freshHandles = 1000;

// asyn keeps every port of the process, and with it each port's link watch
// and the handle its crate gave it; the simulator numbers handles from 0
// again for every crate it serves.  So that no earlier port's handle is one
// of this test's sessions, the handles up to the highest that an earlier
// test may have reached are taken and released first: an earlier port that
// calls with its handle is then not logged in.  Returns the first handle
// of this test.
int retireEarlierHandles(const std::string &address)
{
    int handle = -1;
    do {
        handle = -1;
        if (CAENHV_InitSystem(SY4527, LINKTYPE_TCPIP, const_cast<char *>(address.c_str()), "admin",
                              "admin", &handle) != 0) {
            return -1;
        }
        (void)CAENHV_DeinitSystem(handle);
    } while (handle + 1 < freshHandles);
    hvsim::clearCalls();
    return handle + 1;
}

struct Health {
    epicsUInt32 connected = 99;
    std::string linkError;
    epicsInt32 reconnects = -1;
};

class Link : public testing::Test {
protected:
    // The test's crate answers at the test's address only.  Earlier ports
    // that lose their link here (the clock runs ahead of theirs) log in at
    // their own addresses, where a crate refuses them: they try no more, and
    // reach no later test's crate.
    void SetUp() override
    {
        registerSupport();
        address = nextCrateAddress();
        hvsim::CrateDescription crate = smallCrate();
        crate.address = address;
        hvsim::useCrates({crate, crateWith({})});
        refuseLogIns(otherAddresses);
        simulatorClockWasManual = hvsim::usingManualClock();
        firstHandle = retireEarlierHandles(address);
        ASSERT_GE(firstHandle, 0);
        driverClock().useManual();
        port = uniquePort("link");
        const Console console = configure(port, 2, address.c_str());
        // Earlier ports refused at other addresses say so on the console too.
        ASSERT_THAT(linesNaming(console.err, "'" + port + "'"), IsEmpty()) << console.err;
        driver = driverOf(port);
        ASSERT_NE(driver, nullptr);
        ASSERT_THAT(driver->getConfigurationError(), IsEmpty());
        ASSERT_TRUE(driver->linkUp());
        for (const hvsim::Call &call : portCalls()) {
            if (call.handle >= 0 && portHandle < 0) {
                portHandle = call.handle;  // the first call after the log-in
            }
        }
        ASSERT_EQ(portHandle, firstHandle);
        portUser = std::make_unique<PortUser>(port, -1);
        ASSERT_TRUE(eventually([&] { return portConnected(); }));
        hvsim::clearCalls();
    }

    // A reachable crate and the real clocks again, and the port retired.
    void TearDown() override
    {
        if (!simulatorClockWasManual && hvsim::usingManualClock()) {
            hvsim::advanceClock(3600);  // any reboot is over
        }
        hvsim::clearFaults();
        refuseLogIns(otherAddresses);
        hvsim::setReachable(true);
        // The next test takes no handle up to the highest of this one's.
        int probe = -1;
        if (CAENHV_InitSystem(SY4527, LINKTYPE_TCPIP, const_cast<char *>(address.c_str()), "admin",
                              "admin", &probe) == 0) {
            (void)CAENHV_DeinitSystem(probe);
            freshHandles = std::max(freshHandles, probe + 1);
        } else {
            freshHandles += 1000;
        }
        if (driver != nullptr && portUser) {
            retirePort();
        }
        driverClock().useReal();
        if (!simulatorClockWasManual) {
            hvsim::useRealClock();
        }
        portUser.reset();
    }

    // asyn keeps the port after the test, with its link watch: idle, it
    // would keep its session alive with whatever crate a later test serves,
    // and with its link down it would log in to it.  So its crate refuses
    // its log-in, which ends its tries for good, and its trace (asyn's line
    // when it cannot connect the port) is silenced.
    void retirePort()
    {
        for (const int traced : {-1, 0, 1, 2}) {
            asynSetTraceMask(port.c_str(), traced, 0);
        }
        const StderrCapture refusalLine;
        refuseLogIns(testCrate);
        if (driver->linkUp()) {
            hvsim::rebootCrate(0);
        }
        // A request or the keepalive meets the ended session.
        (void)readFloat64(port, setPoint);
        EXPECT_TRUE(eventually([&] {
            if (linkErrorHas("the crate refused") || linkErrorHas("the crate holds other boards")) {
                return true;
            }
            advance(0.1);
            return false;
        })) << "the port is not retired: "
            << health().linkError;
    }

    // The calls of this test's port: its log-ins, at the test's address, and
    // the calls on the handles given out since the set-up.
    std::vector<hvsim::Call> portCalls() const
    {
        std::vector<hvsim::Call> mine;
        for (const hvsim::Call &call : hvsim::calls()) {
            if (call.function == "CAENHV_InitSystem" ? call.address == address
                                                     : call.handle >= firstHandle) {
                mine.push_back(call);
            }
        }
        return mine;
    }

    std::vector<std::string> portCallTexts() const
    {
        std::vector<std::string> texts;
        for (const hvsim::Call &call : portCalls()) {
            texts.push_back(call.toString());
        }
        return texts;
    }

    int logIns() const
    {
        int count = 0;
        for (const hvsim::Call &call : portCalls()) {
            count += call.function == "CAENHV_InitSystem" ? 1 : 0;
        }
        return count;
    }

    int indexOf(const char *param) const
    {
        int index = -1;
        EXPECT_EQ(driver->findParam(param, &index), asynSuccess) << param;
        return index;
    }

    // The health parameters as the driver holds them: asyn passes no
    // request on while the port is disconnected.
    Health health() const
    {
        const int connected = indexOf("DRV_CONNECTED");
        const int linkError = indexOf("DRV_LINK_ERROR");
        const int reconnects = indexOf("DRV_RECONNECTS");
        Health h;
        const HeldPortLock held(*driver);
        EXPECT_EQ(driver->getUIntDigitalParam(connected, &h.connected, 1), asynSuccess);
        EXPECT_EQ(driver->getStringParam(linkError, h.linkError), asynSuccess);
        EXPECT_EQ(driver->getIntegerParam(reconnects, &h.reconnects), asynSuccess);
        return h;
    }

    bool linkErrorHas(const std::string &text) const
    {
        return health().linkError.find(text) != std::string::npos;
    }

    // Whether asyn holds the port connected.
    bool portConnected() const
    {
        int yes = 0;
        EXPECT_EQ(pasynManager->isConnected(portUser->get(), &yes), asynSuccess);
        return yes != 0;
    }

    // Cuts the crate off and lets a read meet the cut; returns once the
    // link watch's first try, made at once, has failed.
    void cutByARead()
    {
        hvsim::setReachable(false);
        EXPECT_EQ(readFloat64(port, setPoint).status, asynError);
        EXPECT_FALSE(driver->linkUp());
        ASSERT_TRUE(eventually([&] { return linkErrorHas("log-in"); }))
            << "the first try comes at once: " << health().linkError;
        ASSERT_EQ(logIns(), 1);
    }

    // Waits (at most 10 s of real time, moving the clock on by a second at
    // a time) until the port has logged in again this often and is up.
    bool waitForReconnections(int count)
    {
        for (int i = 0; i < 1000; ++i) {
            if (health().reconnects == count && driver->linkUp()) {
                return true;
            }
            if (i % 10 == 9) {
                advance(1);
            }
            epicsThreadSleep(0.002);
        }
        return false;
    }

    void expectServed()
    {
        const Reply<epicsFloat64> read = readFloat64(port, setPoint);
        EXPECT_EQ(read.status, asynSuccess) << read.error;
        EXPECT_EQ(read.value, setPointValue);
    }

    std::string address;
    int firstHandle = -1;
    int portHandle = -1;
    bool simulatorClockWasManual = false;
    std::string port;
    Morvane *driver = nullptr;
    std::unique_ptr<PortUser> portUser;
};

// A read that meets the cut marks the link lost: the health parameters say
// so and asyn is told the port is disconnected.  From then on every request
// fails at once without a wrapper call (the watch's first try to log in
// again, at once after the loss, is the only call while the clock stands).
// When the crate answers again the port logs in by itself, is connected,
// and serves values; the old session was released.
TEST_F(Link, ACutFoundByARequestAndTheLinkBackByItself)
{
    cutByARead();
    ASSERT_TRUE(eventually([&] { return !portConnected(); })) << "asyn holds the port connected";
    const Health down = health();
    EXPECT_EQ(down.connected, 0u);
    EXPECT_THAT(down.linkError, StartsWith("log-in: "));
    EXPECT_THAT(down.linkError, HasSubstr("(num. 28)"));
    EXPECT_EQ(down.reconnects, 0);

    hvsim::clearCalls();
    const Reply<epicsFloat64> read = readFloat64(port, setPoint);
    EXPECT_EQ(read.status, asynError);
    EXPECT_THAT(read.error, HasSubstr("not connected"));
    EXPECT_EQ(writeFloat64(port, setPoint, 250).status, asynError);
    EXPECT_EQ(readInt32(port, "C_HVPWSM").status, asynError);
    EXPECT_EQ(writeUInt32Digital(port, "S00_C00_PW", 0, 1).status, asynError);
    char text[40] = "";
    EXPECT_EQ(readOctet(port, "C_NAME", text, sizeof text).status, asynError);
    EXPECT_THAT(portCallTexts(), IsEmpty());
    EXPECT_FALSE(driver->linkUp());

    hvsim::setReachable(true);
    ASSERT_TRUE(waitForLink(*driver, true));
    EXPECT_TRUE(portConnected());
    expectServed();
    const Health up = health();
    EXPECT_EQ(up.connected, 1u);
    EXPECT_EQ(up.reconnects, 1);
    EXPECT_EQ(hvsim::openSessions(), 1u);
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), setPointValue) << "the write of the cut";
}

// Writes of the cut never reach the crate, not even after the link is back:
// one queued before the loss is known, refused by the driver; two queued
// after the loss, behind the port's own request that marks it disconnected,
// which the driver refuses before the port is marked disconnected; one
// asked for while the port is disconnected, refused by asyn.  The crate keeps its value; a write
// after that is sent as ever.
TEST_F(Link, WritesOfTheCutFailAndAreNeverSentAfterIt)
{
    const int function = indexOf(setPoint);
    expectServed();  // asyn connects the address at its first request
    asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACE_FLOW);
    TraceCapture trace(port);
    // asyn's line for each request that goes into the port's queue.
    const auto queued = [&trace] {
        int count = 0;
        for (const std::string &line : trace.lines()) {
            count += line.find("queueRequest priority 0 not lockHolder") != std::string::npos;
        }
        return count;
    };
    const auto write = [&](double value) {
        return onAThreadOfItsOwn(
            [&, value] { return ReasonRequests(port, 0, function).writeFloat64(value); });
    };
    hvsim::setReachable(false);
    std::future<Reply<epicsFloat64>> blockingRead;
    std::future<Result> beforeTheLoss;
    std::vector<std::future<Result>> afterTheLoss;
    {
        // A read that asyn has passed on waits for the port's lock, and the
        // port's queue waits for it.
        const HeldPortLock held(*driver);
        blockingRead =
            onAThreadOfItsOwn([&] { return ReasonRequests(port, 0, function).readFloat64(); });
        ASSERT_TRUE(eventually([&] { return queued() == 1; }));
        beforeTheLoss = write(500);
        ASSERT_TRUE(eventually([&] { return queued() == 2; }));
        // A read made here, as asyn's interface layer makes it, meets the cut.
        const PortUser direct(port, 0);
        direct.get()->reason = function;
        epicsFloat64 value = 0;
        EXPECT_EQ(driver->readFloat64(direct.get(), &value), asynError);
        EXPECT_FALSE(driver->linkUp());
        for (const double value : {501.0, 502.0}) {
            afterTheLoss.push_back(write(value));
            ASSERT_TRUE(eventually([&] { return queued() == 2 + int(afterTheLoss.size()); }));
        }
    }
    EXPECT_EQ(blockingRead.get().status, asynError);
    EXPECT_EQ(beforeTheLoss.get().status, asynError);
    ASSERT_TRUE(eventually([&] { return !portConnected(); }));
    ASSERT_TRUE(eventually([&] { return linkErrorHas("log-in"); }));
    // The port is marked disconnected only once asyn has passed on, and the
    // port refused, what was queued behind its request: none stays queued.
    for (std::future<Result> &held : afterTheLoss) {
        ASSERT_EQ(held.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(held.get().status, asynError);
    }
    const Result whileDisconnected = writeFloat64(port, setPoint, 600);
    EXPECT_EQ(whileDisconnected.status, asynError);
    EXPECT_THAT(whileDisconnected.error, HasSubstr("not connected"));

    hvsim::setReachable(true);
    ASSERT_TRUE(waitForLink(*driver, true));
    int refused = 0;
    for (const std::string &line : trace.driverLines()) {
        refused += line.find(notSentLine) != std::string::npos;
    }
    EXPECT_EQ(refused, 4) << "the blocked read and the three writes queued";
    ASSERT_TRUE(eventually([&] { return portConnected(); }));
    expectServed();
    for (const hvsim::Call &call : portCalls()) {
        EXPECT_THAT(call.function, Not(StartsWith("CAENHV_Set"))) << call.toString();
    }
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), setPointValue);

    hvsim::clearCalls();
    EXPECT_EQ(writeFloat64(port, setPoint, 700).status, asynSuccess);
    const std::vector<hvsim::Call> sent = portCalls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].function, "CAENHV_SetChParam");
    EXPECT_EQ(sent[0].value, "700");
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), 700);
    asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR);
}

// An address whose first request comes while the loss is being found: asyn
// connects an address at its first request, and that connection meets the
// link down, so asyn holds the address disconnected.  Once the link is back
// the address is served at once, as every other.
TEST_F(Link, AnAddressFirstAskedInTheLossIsServedOnceTheLinkIsBack)
{
    constexpr int newAddress = 1;
    const int function = indexOf(setPoint);
    asynSetTraceMask(port.c_str(), newAddress, ASYN_TRACE_ERROR | ASYN_TRACE_FLOW);
    hvsim::setReachable(false);
    std::future<Reply<epicsFloat64>> first;
    {
        TraceCapture trace(port, newAddress);
        {
            // asyn's connection of the address waits for the port's lock.
            const HeldPortLock held(*driver);
            first = onAThreadOfItsOwn(
                [&] { return ReasonRequests(port, newAddress, function).readFloat64(); });
            ASSERT_TRUE(eventually([&] {
                return trace.raw().find(port + " " + std::to_string(newAddress) +
                                        " autoConnect\n") != std::string::npos;
            })) << trace.raw();
            const PortUser direct(port, 0);
            direct.get()->reason = function;
            epicsFloat64 value = 0;
            EXPECT_EQ(driver->readFloat64(direct.get(), &value), asynError);
            EXPECT_FALSE(driver->linkUp());
        }
        // The request is answered and its flow trace off before the trace
        // file goes back: asyn sets a trace file under its trace lock and
        // then takes the port's manager lock, while its port thread traces
        // a request with the manager lock held.
        EXPECT_EQ(first.get().status, asynError);
        asynSetTraceMask(port.c_str(), newAddress, ASYN_TRACE_ERROR);
    }
    ASSERT_TRUE(eventually([&] { return !portConnected(); }));

    hvsim::setReachable(true);
    ASSERT_TRUE(waitForLink(*driver, true));
    ASSERT_TRUE(eventually([&] { return portConnected(); }));
    expectServed();
    const Reply<epicsFloat64> read = readFloat64(port, setPoint, newAddress);
    EXPECT_EQ(read.status, asynSuccess) << read.error;
    EXPECT_EQ(read.value, setPointValue);
}

// Boards put in while the crate was off; the port was configured with
// smallCrate: slot 0 an A1536 (two channels, serial 42), slot 2 an A1834
// (serial 42).
struct BoardChange {
    const char *name;
    int slot;
    const char *model;
    std::uint32_t serial;
};

const BoardChange boardChanges[] = {
    {"OtherModel", 0, "A1535", 42},
    {"OtherSerial", 2, "A1834", 7},
    {"OtherModelAndChannels", 0, "A7032", 42},
    // 42 in its low 16 bits: only 32-bit serial numbers tell it from 42.
    {"OtherSerialAbove16Bits", 2, "A1834", 42 + 65536},
};

class BoardReplaced : public Link, public testing::WithParamInterface<BoardChange> {};

// A crate back from a reboot with another board in a slot gets nothing from
// the port: on the new session only the crate map is read before it is
// released again, nothing is written, the port stays disconnected with one
// line on standard error that names the slot, and no try follows however
// long the clock runs.
TEST_P(BoardReplaced, AfterARebootTheCrateIsRefusedForGood)
{
    const BoardChange &change = GetParam();
    if (change.serial > hvsim::largestSerial()) {
        GTEST_SKIP() << "the wrapper's crate map carries serial numbers up to "
                     << hvsim::largestSerial() << " in this build";
    }
    hvsim::useManualClock();
    hvsim::rebootCrate(5);
    hvsim::replaceBoard(change.slot, change.model, change.serial);
    const double setPointOfTheNewCrate = hvsim::channelValue(0, 0, "V0Set");
    StderrCapture console;
    EXPECT_EQ(readFloat64(port, setPoint).status, asynError);
    EXPECT_FALSE(driver->linkUp());
    ASSERT_TRUE(eventually([&] { return linkErrorHas("(num. 28)"); }))
        << "the first try, at once, meets the crate still rebooting";
    hvsim::advanceClock(5);
    advance(1.001);
    ASSERT_TRUE(eventually([&] { return linkErrorHas("other boards"); })) << health().linkError;

    const std::vector<std::string> lines =
        linesNaming(console.text(), "Morvane port '" + port + "'");
    ASSERT_EQ(lines.size(), 1u) << console.text();
    EXPECT_THAT(lines[0], HasSubstr("slot " + std::to_string(change.slot) + " holds " +
                                    change.model + " serial " + std::to_string(change.serial)));
    EXPECT_THAT(lines[0], HasSubstr("stays disconnected"));

    EXPECT_EQ(logIns(), 2);
    for (int second = 0; second < 70; ++second) {
        advance(1.001);
        epicsThreadSleep(0.005);
    }
    settle();
    EXPECT_EQ(logIns(), 2) << "no try after the refusal";
    EXPECT_FALSE(driver->linkUp());
    EXPECT_FALSE(portConnected());
    const Health after = health();
    EXPECT_EQ(after.connected, 0u);
    EXPECT_EQ(after.reconnects, 0);

    int newHandle = -1;
    std::vector<std::string> onNewSession;
    for (const hvsim::Call &call : portCalls()) {
        EXPECT_THAT(call.function, Not(StartsWith("CAENHV_Set"))) << call.toString();
        if (call.handle >= 0 && call.handle != portHandle) {
            newHandle = call.handle;
            onNewSession.push_back(call.function);
        }
    }
    EXPECT_THAT(onNewSession, ElementsAre("CAENHV_GetCrateMap", "CAENHV_DeinitSystem"));
    EXPECT_FALSE(hvsim::sessionOpen(newHandle));
    EXPECT_EQ(hvsim::openSessions(), 0u);
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), setPointOfTheNewCrate);
}

INSTANTIATE_TEST_SUITE_P(Changes, BoardReplaced, testing::ValuesIn(boardChanges),
                         [](const testing::TestParamInfo<BoardChange> &info) {
                             return std::string(info.param.name);
                         });

struct Refusal {
    const char *name;
    int result;
};

const Refusal refusals[] = {
    {"UserOrPassword", hvsim::resultUserPasswordFailed},
    {"LogInFailed", hvsim::resultLoginFailed},
};

class RefusedLogIn : public Link, public testing::WithParamInterface<Refusal> {};

// A log-in that the crate refuses on a reconnection (its user name or its
// password no longer does) ends the tries: the port stays disconnected
// with one line on standard error, no session is left open, and no try
// follows however long the clock runs.
TEST_P(RefusedLogIn, EndsTheTries)
{
    cutByARead();
    StderrCapture console;
    hvsim::Fault refused;
    refused.call = "CAENHV_InitSystem";
    refused.result = GetParam().result;
    refused.error = "Log-in refused";
    hvsim::addFault(refused);
    hvsim::setReachable(true);
    advance(1.001);
    ASSERT_TRUE(eventually([&] { return linkErrorHas("refused"); })) << health().linkError;

    const std::vector<std::string> lines =
        linesNaming(console.text(), "Morvane port '" + port + "'");
    ASSERT_EQ(lines.size(), 1u) << console.text();
    EXPECT_THAT(lines[0], HasSubstr("the crate refused the log-in"));
    EXPECT_THAT(lines[0], HasSubstr("(num. " + std::to_string(GetParam().result) + ")"));
    EXPECT_THAT(lines[0], HasSubstr("stays disconnected"));

    EXPECT_EQ(logIns(), 2);
    for (int second = 0; second < 70; ++second) {
        advance(1.001);
        epicsThreadSleep(0.005);
    }
    settle();
    EXPECT_EQ(logIns(), 2) << "no try after the refusal";
    EXPECT_FALSE(driver->linkUp());
    EXPECT_FALSE(portConnected());
    EXPECT_EQ(health().connected, 0u);
    EXPECT_EQ(hvsim::openSessions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Results, RefusedLogIn, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal> &info) {
                             return std::string(info.param.name);
                         });

// A port asked nothing for 10 s reads the crate's first readable system
// property once, and nothing before; the 10 s count again from that read,
// and from any request.
TEST_F(Link, AnIdlePortReadsOnePropertyEveryTenSeconds)
{
    const std::string keepalive =
        "CAENHV_GetSysProp(h=" + std::to_string(portHandle) + ", prop=\"HvPwSM\")";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("idle period " + std::to_string(round));
        hvsim::clearCalls();
        advance(9.998);
        settle();
        EXPECT_THAT(portCallTexts(), IsEmpty());
        advance(0.003);
        ASSERT_TRUE(eventually([&] { return !portCalls().empty(); }));
        settle();
        EXPECT_THAT(portCallTexts(), ElementsAre(keepalive));
    }

    advance(5);
    expectServed();
    hvsim::clearCalls();
    advance(9.998);
    settle();
    EXPECT_THAT(portCallTexts(), IsEmpty()) << "the request counts as traffic";
    advance(0.003);
    ASSERT_TRUE(eventually([&] { return !portCalls().empty(); }));
    settle();
    EXPECT_THAT(portCallTexts(), ElementsAre(keepalive));
    EXPECT_TRUE(driver->linkUp());
    EXPECT_EQ(health().reconnects, 0);
}

// A crate that ended the session while the port was idle (a reboot) is found
// by the keepalive: the link is lost and asyn told without any request, and
// the port logs in again once the crate is back.
TEST_F(Link, TheKeepaliveFindsASessionEndedWhileIdle)
{
    hvsim::useManualClock();
    hvsim::rebootCrate(60);
    advance(9.998);
    settle();
    EXPECT_TRUE(driver->linkUp());
    EXPECT_THAT(portCallTexts(), IsEmpty());
    advance(0.003);
    ASSERT_TRUE(eventually([&] { return !driver->linkUp(); }));
    ASSERT_TRUE(eventually([&] { return !portConnected(); }));
    EXPECT_EQ(health().connected, 0u);
    const std::vector<std::string> calls = portCallTexts();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "CAENHV_GetSysProp(h=" + std::to_string(portHandle) + ", prop=\"HvPwSM\")");

    hvsim::advanceClock(60);
    ASSERT_TRUE(waitForLink(*driver, true));
    ASSERT_TRUE(eventually([&] { return portConnected(); }));
    expectServed();
    EXPECT_EQ(health().reconnects, 1);
    EXPECT_EQ(hvsim::openSessions(), 1u);
}

// With the crate unreachable the tries to log in again come at once after
// the loss, then one a second for the first minute of the cut, then one
// every 10 s: none before it is due, one when it is.  The clock moves to
// 3 ms before each due time, then to 1 ms past it, so that no rounding
// decides; each try thus comes 1 ms after the whole interval.
TEST_F(Link, TriesEverySecondForAMinuteThenEveryTenSeconds)
{
    cutByARead();
    double sinceLoss = 0;  // on the driver clock; it stood still from the loss to the first try
    double lastTry = 0;
    int tries = 1;
    int triesInTheFirstMinute = 1;
    while (lastTry < 100) {
        const double interval = lastTry < 60 ? 1 : 10;
        const double due = lastTry + interval;
        // A second at a time up to 3 ms before the try is due.
        while (sinceLoss + 1 < due - 0.003) {
            advance(1);
            sinceLoss += 1;
            settle();
            ASSERT_EQ(logIns(), tries) << "a try " << sinceLoss << " s into the cut";
        }
        advance(due - 0.003 - sinceLoss);
        sinceLoss = due - 0.003;
        settle();
        ASSERT_EQ(logIns(), tries) << "a try " << sinceLoss << " s into the cut";
        advance(0.004);
        sinceLoss = due + 0.001;
        ASSERT_TRUE(eventually([&] { return logIns() > tries; }))
            << "no try " << sinceLoss << " s into the cut";
        settle();
        ASSERT_EQ(logIns(), tries + 1) << "one try " << sinceLoss << " s into the cut";
        ++tries;
        lastTry = sinceLoss;
        triesInTheFirstMinute += lastTry < 60 ? 1 : 0;
    }
    EXPECT_EQ(triesInTheFirstMinute, 60);
    EXPECT_FALSE(driver->linkUp());
    EXPECT_EQ(health().reconnects, 0);
}

// One try at a time: a try that has not ended keeps the next from starting
// however far the clock moves on, and after it the next comes once, not once
// for every second missed; the tries then count from that one.  (A try
// takes the port's lock to publish its result, so a lock held here keeps it
// from ending.)
TEST_F(Link, OneTryAtATimeAndNoBurstAfterALongOne)
{
    cutByARead();
    {
        const HeldPortLock held(*driver);
        advance(1.001);
        ASSERT_TRUE(eventually([&] { return logIns() == 2; }));
        advance(30);
        settle();
        settle();
        EXPECT_EQ(logIns(), 2) << "a try while the last one is still under way";
    }
    ASSERT_TRUE(eventually([&] { return logIns() == 3; }))
        << "the try due comes once the last one has ended";
    settle();
    EXPECT_EQ(logIns(), 3) << "one try for all the seconds missed";
    advance(0.998);
    settle();
    EXPECT_EQ(logIns(), 3);
    advance(0.003);
    ASSERT_TRUE(eventually([&] { return logIns() == 4; }));
}

// Many cuts leave nothing behind: after each of 50 cuts and reconnections,
// of both kinds (the crate unreachable, the crate rebooted), one session is
// open (every lost one was released); at the end the process has as many
// threads as after the first cut, and every buffer the wrapper handed out
// was released.
TEST_F(Link, ManyCutsLeaveNoSessionThreadOrBufferBehind)
{
    constexpr int cuts = 50;
    std::size_t threadsAfterTheFirstCut = 0;
    for (int cut = 1; cut <= cuts; ++cut) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        const bool reboot = cut % 2 == 0;
        if (reboot) {
            hvsim::rebootCrate(0);
        } else {
            hvsim::setReachable(false);
        }
        EXPECT_EQ(readFloat64(port, setPoint).status, asynError);
        hvsim::setReachable(true);
        // After a reboot the first try, at once, logs in again; after the
        // crate was unreachable the second, a second later.
        ASSERT_TRUE(waitForReconnections(cut));
        ASSERT_TRUE(eventually([&] { return portConnected(); }));
        expectServed();
        EXPECT_EQ(hvsim::openSessions(), 1u);
        if (cut == 1) {
            threadsAfterTheFirstCut = threadCount();
        }
    }
    EXPECT_EQ(health().reconnects, cuts);
    EXPECT_EQ(hvsim::openSessions(), 1u);
    EXPECT_EQ(threadCount(), threadsAfterTheFirstCut);
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

}  // namespace
