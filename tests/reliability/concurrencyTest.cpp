// concurrencyTest.cpp - ports served by many threads at once, in the
// ThreadSanitizer build too (scripts/test stage tsan), where no race may
// show:
//   - eight ports on eight simulated crates, each served by its own thread
//     through asyn's client classes and the ports' own threads: every answer
//     is the port's own crate's, every trace line is whole and in its port's
//     trace file;
//   - a port in poll mode, its poller's thread cycling while client threads
//     write and read and the crate's values move, then the poller stopped
//     while the clients go on: every write reached the crate once and in
//     order, every read gave a value the crate had, the cycles carried the
//     crate's last values, and the poller made no call once stopped.  Once
//     with the poller started and stopped by its own calls, as the IOC's
//     hooks do; once in a running IOC (not under ThreadSanitizer, see
//     there), with a thread putting to and reading its records, shut down
//     while the clients go on.  That case runs iocInit, so it comes last;
//   - a port's channel names, their reader's thread reading every 10 s on
//     the manual driver clock while clients write them and names arrive.
//
// asyn's port callback threads are left polling (portCallbackThreads.h):
// ending them would write base's interruptAccept while they read it.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynPortClient.h>
#include <asynShellCommands.h>
// The database's headers without the untyped record support table.
#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbChannel.h>
#include <dbNotify.h>
#include <epicsEvent.h>
#include <iocInit.h>

#include "channelNames.h"
#include "portSwitches.h"
#include "driverClock.h"
#include "driverSupport.h"
#include "pollPeriod.h"
#include "poller.h"

using namespace drivertest;
using testing::IsEmpty;

namespace {

constexpr int crates = 8;
constexpr int rounds = 150;
// Trace lines of one round: eleven requests with a success line each, and a
// refused read with its exception and error lines.
constexpr int linesPerRound = 13;

std::string address(int crate)
{
    return "10.0.1." + std::to_string(crate + 1);
}

hvsim::CrateDescription crateNumber(int crate)
{
    using namespace hvsim;
    CrateDescription c = crateWith(
        {property("Label", propString, modeRW, 0, "crate " + std::to_string(crate)),
         property("Count", propInt32, modeRW, crate * 100)},
        {board("A1536", {numeric("BdLimit", modeRW, crate, 0, 100000)},
               {{numeric("V0Set", modeRW, 0, 0, 100000), onOff("Pw", modeRW, false),
                 word("Group", typeBinary, modeRW, 0), word("Status", typeChStatus, modeRO, crate),
                 numeric("Broken", modeRW, 0, 0, 1)}})});
    c.address = address(crate);
    return c;
}

// After the configuration, whose crate report reads every channel value.
void breakReadsOfBroken(int crate)
{
    hvsim::Fault broken;
    broken.call = "CAENHV_GetChParam";
    broken.parameter = "Broken";
    broken.error = "Broken on crate " + std::to_string(crate);
    hvsim::addFault(broken, static_cast<std::size_t>(crate));
}

// One thread's work on its port: writes values only it uses and reads them
// back, reads what only its crate holds.  Returns the answers that were wrong.
std::vector<std::string> serve(const std::string &port, int crate)
{
    std::vector<std::string> wrong;
    const auto check = [&](bool right, const std::string &what, int round) {
        if (!right) {
            wrong.push_back(what + " in round " + std::to_string(round));
        }
    };
    const char *p = port.c_str();
    asynInt32Client group(p, 0, "S00_C00_GROUP");
    asynInt32Client count(p, 0, "C_COUNT");
    asynFloat64Client v0set(p, 0, "S00_C00_V0SET");
    asynFloat64Client limit(p, 0, "S00_BDLIMIT");
    asynUInt32DigitalClient pw(p, 0, "S00_C00_PW");
    asynUInt32DigitalClient status(p, 0, "S00_C00_STATUS");
    asynOctetClient label(p, 0, "C_LABEL");
    asynFloat64Client broken(p, 0, "S00_C00_BROKEN");
    {
        // A thread's first request through a port's queue makes asyn's lock
        // record for the two, kept in a thread-local slot that asyn never
        // frees: it is lost when the thread ends.
        const AsynLeaksAllowed allowed;
        epicsInt32 integer = 0;
        check(count.read(&integer) == asynSuccess && integer == crate * 100, "Count", -1);
    }
    for (int round = 0; round < rounds; ++round) {
        const int mine = crate * 10000 + round;
        epicsInt32 integer = 0;
        check(group.write(mine) == asynSuccess && group.read(&integer) == asynSuccess &&
                  integer == mine,
              "Group", round);
        check(count.read(&integer) == asynSuccess && integer == crate * 100, "Count", round);

        epicsFloat64 number = 0;
        check(v0set.write(mine + 0.25) == asynSuccess && v0set.read(&number) == asynSuccess &&
                  number == mine + 0.25,
              "V0Set", round);
        check(limit.read(&number) == asynSuccess && number == crate, "BdLimit", round);

        epicsUInt32 bits = 0;
        const epicsUInt32 on = static_cast<epicsUInt32>(round & 1);
        check(pw.write(on, 1) == asynSuccess && pw.read(&bits, 1) == asynSuccess && bits == on,
              "Pw", round);
        check(status.read(&bits, 0xFFFFFFFF) == asynSuccess &&
                  bits == static_cast<epicsUInt32>(crate),
              "Status", round);

        const std::string text =
            "port " + std::to_string(crate) + " round " + std::to_string(round);
        char buffer[64] = "";
        size_t nActual = 0;
        int eom = 0;
        check(label.write(text.c_str(), text.size(), &nActual) == asynSuccess &&
                  label.read(buffer, sizeof buffer, &nActual, &eom) == asynSuccess &&
                  text == buffer,
              "Label", round);

        check(broken.read(&number) == asynError, "Broken", round);
    }
    return wrong;
}

// The driver's lines of the port in its trace file, and the lines there
// that are not whole lines of this port.
struct PortLines {
    int driver = 0;
    std::vector<std::string> foreign;
};

PortLines linesOf(TraceCapture &trace, const std::string &port)
{
    const std::string mark = "Driver 'Morvane', Port '" + port + "', Method '";
    PortLines lines;
    for (const TraceLine &line : trace.entries()) {
        if (line.port != port || line.text.find('\n') != std::string::npos) {
            lines.foreign.push_back(line.port + ": " + line.text);
        } else if (line.text.rfind(mark, 0) == 0) {
            ++lines.driver;
        }
    }
    return lines;
}

TEST(Concurrency, EightPortsServedByEightThreadsAtOnce)
{
    registerSupport();
    std::vector<hvsim::CrateDescription> descriptions;
    for (int crate = 0; crate < crates; ++crate) {
        descriptions.push_back(crateNumber(crate));
    }
    hvsim::useCrates(descriptions);
    std::vector<std::string> ports;
    std::vector<std::unique_ptr<TraceCapture>> traces;
    for (int crate = 0; crate < crates; ++crate) {
        ports.push_back(uniquePort("load"));
        const Console console = configure(ports.back(), 2, address(crate).c_str());
        ASSERT_THAT(console.err, IsEmpty());
        asynSetTraceMask(ports.back().c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
        traces.push_back(std::make_unique<TraceCapture>(ports.back()));
        breakReadsOfBroken(crate);
    }

    std::vector<std::vector<std::string>> wrong(crates);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int crate = 0; crate < crates; ++crate) {
        threads.emplace_back([&, crate] {
            // All threads start their requests together.
            ++ready;
            while (ready.load() < crates) {
                std::this_thread::yield();
            }
            wrong[crate] = serve(ports[crate], crate);
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }

    for (int crate = 0; crate < crates; ++crate) {
        SCOPED_TRACE("crate " + std::to_string(crate));
        EXPECT_THAT(wrong[crate], IsEmpty());
        const PortLines lines = linesOf(*traces[crate], ports[crate]);
        EXPECT_EQ(lines.driver, rounds * linesPerRound + 1) << "the first read and the rounds";
        EXPECT_THAT(lines.foreign, IsEmpty());
        const int last = crate * 10000 + rounds - 1;
        EXPECT_EQ(hvsim::channelValue(0, 0, "Group", crate), last);
        EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set", crate), last + 0.25);
        EXPECT_EQ(hvsim::property("Label", crate).text,
                  "port " + std::to_string(crate) + " round " + std::to_string(rounds - 1));
    }
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

// A port in poll mode, in a running IOC.

constexpr const char *pollSeconds = "0.05";
// Channels 0..3 of slot 0 have a client thread each; channel 4's setpoint
// is written through its record.
constexpr int clientChannels = 4;
constexpr int recordChannel = clientChannels;
constexpr int polledChannels = clientChannels + 1;
constexpr int cyclesWanted = 10;
constexpr int roundsWanted = 50;
constexpr int putsWanted = 20;
constexpr int roundsAfterShutdown = 20;
// The simulator's log keeps this many calls; the run stays far below.
constexpr size_t callLogSize = 100000;
constexpr auto pause = std::chrono::milliseconds(5);

// Each item's values carry the channel they belong to, so that a value on
// the wrong channel shows.
double setpoint(int channel, int round)
{
    return channel * 100000 + round + 0.5;
}
epicsInt32 group(int channel, int round)
{
    return channel * 100000 + round;
}
double current(int channel, int step)
{
    return channel * 100000 + step;
}
std::string nameText(int round)
{
    return "name " + std::to_string(round);
}
// The round a name text was written in; -1 for any other text.
int roundOfName(const std::string &text)
{
    const std::string lead = "name ";
    if (text.rfind(lead, 0) != 0) {
        return -1;
    }
    char *end = nullptr;
    const long round = std::strtol(text.c_str() + lead.size(), &end, 10);
    const bool whole = *end == '\0' && round >= 0 && round < 1000000;
    return whole && nameText(static_cast<int>(round)) == text ? static_cast<int>(round) : -1;
}
const std::string firstName = "polled crate";

hvsim::CrateDescription polledCrate()
{
    using namespace hvsim;
    std::vector<std::vector<Parameter>> channels;
    for (int c = 0; c < polledChannels; ++c) {
        channels.push_back({numeric("V0Set", modeRW, 0, 0, 1e7),
                            numeric("IMon", modeRO, current(c, 0), 0, 1e7),
                            onOff("Pw", modeRW, false), word("Status", typeChStatus, modeRO, c),
                            word("ChToGroup", typeBinary, modeRW, 0)});
    }
    return crateWith({property("Name", propString, modeRW, 0, firstName),
                      property("Temp", propReal, modeRO, 31.5)},
                     {board("A1536", {numeric("HVMax", modeRO, 3400, 0, 3500)}, channels)});
}

// Whether value is one of those the item can have had by round: its first
// value or one written in rounds 0..round.
template <typename T> bool hadBy(T value, T first, int round, const std::function<T(int)> &written)
{
    if (value == first) {
        return true;
    }
    const double offset = static_cast<double>(value) - static_cast<double>(written(0));
    return offset >= 0 && offset <= round && offset == std::floor(offset) &&
           value == written(static_cast<int>(offset));
}

// What the threads share.  The phases go on in order: the port is polled
// (all threads), its poller stops (the clients go on), the clients stop.
struct PolledRun {
    std::string port;
    std::string prefix;  // of the records, if any
    std::atomic<bool> polling{true};
    std::atomic<bool> clientsGoOn{true};
    std::atomic<int> rounds[clientChannels] = {};
    std::atomic<int> putsDone{0};
    std::atomic<int> steps{0};
    // What each thread found wrong: the channels' clients, the reader of
    // the crate's values, the records' thread.
    std::vector<std::string> wrong[clientChannels + 2];
    std::vector<std::string> &readerFound() { return wrong[clientChannels]; }
    std::vector<std::string> &recordsFound() { return wrong[clientChannels + 1]; }
};

void note(std::vector<std::string> &wrong, bool right, const std::string &what, int round)
{
    if (!right) {
        wrong.push_back(what + " in round " + std::to_string(round));
    }
}

// A client of one channel: writes its setpoint, group and power, reads them
// back; channel 0's client writes and reads the crate's name too.  A read
// gives what the last cycle saw: a value written so far, or the first.
void writeAndReadChannel(PolledRun &run, int channel)
{
    std::vector<std::string> &wrong = run.wrong[channel];
    const char *port = run.port.c_str();
    const std::string item = "S00_C0" + std::to_string(channel) + "_";
    asynFloat64Client v0set(port, 0, (item + "V0SET").c_str());
    asynInt32Client chToGroup(port, 0, (item + "CHTOGROUP").c_str());
    asynUInt32DigitalClient pw(port, 0, (item + "PW").c_str());
    asynOctetClient name(port, 0, "C_NAME");
    {
        // The first request of a thread through a port's queue makes asyn's
        // lock record for the two, lost when the thread ends.
        const AsynLeaksAllowed allowed;
        epicsFloat64 number = 0;
        note(wrong, v0set.read(&number) == asynSuccess, "first read", -1);
    }
    const std::function<double(int)> setpoints = [channel](int r) { return setpoint(channel, r); };
    const std::function<epicsInt32(int)> groups = [channel](int r) { return group(channel, r); };
    for (int round = 0; run.clientsGoOn; ++round) {
        note(wrong, v0set.write(setpoint(channel, round)) == asynSuccess, "V0Set write", round);
        note(wrong, chToGroup.write(group(channel, round)) == asynSuccess, "ChToGroup write",
             round);
        note(wrong, pw.write(static_cast<epicsUInt32>(round & 1), 1) == asynSuccess, "Pw write",
             round);
        epicsFloat64 number = -1;
        note(wrong, v0set.read(&number) == asynSuccess && hadBy(number, 0.0, round, setpoints),
             "V0Set read " + std::to_string(number), round);
        epicsInt32 integer = -1;
        note(wrong, chToGroup.read(&integer) == asynSuccess && hadBy(integer, 0, round, groups),
             "ChToGroup read " + std::to_string(integer), round);
        epicsUInt32 bits = 2;
        note(wrong, pw.read(&bits, 1) == asynSuccess && bits <= 1, "Pw read", round);
        if (channel == 0) {
            const std::string text = nameText(round);
            size_t nActual = 0;
            note(wrong, name.write(text.c_str(), text.size(), &nActual) == asynSuccess,
                 "Name write", round);
            char buffer[64] = "";
            int eom = 0;
            const bool read = name.read(buffer, sizeof buffer, &nActual, &eom) == asynSuccess;
            const std::string got = buffer;
            const bool had =
                got == firstName || (roundOfName(got) >= 0 && roundOfName(got) <= round);
            note(wrong, read && had, "Name read '" + got + "'", round);
        }
        run.rounds[channel] = round + 1;
        std::this_thread::sleep_for(pause);
    }
}

// Reads what only the crate changes: each channel's current moves on and
// never back, its status and the board's and crate's values stay.
void readCrateValues(PolledRun &run)
{
    std::vector<std::string> &wrong = run.readerFound();
    const char *port = run.port.c_str();
    std::vector<std::unique_ptr<asynFloat64Client>> imon;
    std::vector<std::unique_ptr<asynUInt32DigitalClient>> status;
    for (int c = 0; c < polledChannels; ++c) {
        const std::string item = "S00_C0" + std::to_string(c) + "_";
        imon.push_back(std::make_unique<asynFloat64Client>(port, 0, (item + "IMON").c_str()));
        status.push_back(
            std::make_unique<asynUInt32DigitalClient>(port, 0, (item + "STATUS").c_str()));
    }
    asynFloat64Client hvMax(port, 0, "S00_HVMAX");
    asynFloat64Client temp(port, 0, "C_TEMP");
    {
        const AsynLeaksAllowed allowed;
        epicsFloat64 number = 0;
        note(wrong, hvMax.read(&number) == asynSuccess && number == 3400, "first read", -1);
    }
    std::vector<double> last(polledChannels, 0);
    for (int round = 0; run.clientsGoOn; ++round) {
        for (int c = 0; c < polledChannels; ++c) {
            epicsFloat64 number = -1;
            const bool read = imon[c]->read(&number) == asynSuccess;
            const double step = number - current(c, 0);
            note(wrong, read && step >= 0 && step < 100000 && number >= last[c],
                 "IMon of channel " + std::to_string(c) + " " + std::to_string(number), round);
            last[c] = number;
            epicsUInt32 bits = 0;
            note(wrong,
                 status[c]->read(&bits, 0xFFFFFFFF) == asynSuccess &&
                     bits == static_cast<epicsUInt32>(c),
                 "Status of channel " + std::to_string(c), round);
        }
        epicsFloat64 number = 0;
        note(wrong, hvMax.read(&number) == asynSuccess && number == 3400, "HVMax", round);
        note(wrong, temp.read(&number) == asynSuccess && number == 31.5, "Temp", round);
        std::this_thread::sleep_for(pause);
    }
}

// Moves every channel's current on, as the crate does, while the port is polled.
void moveCurrents(PolledRun &run)
{
    for (int step = 1; run.polling; ++step) {
        for (int c = 0; c < polledChannels; ++c) {
            hvsim::setChannelValue(0, c, "IMon", current(c, step));
        }
        run.steps = step;
        std::this_thread::sleep_for(pause);
    }
}

// A put into a record that waits until the processing it causes has ended,
// as a Channel Access put with callback does; "" when it ended well.
std::string putAndWait(const std::string &pv, double value)
{
    struct Put {
        processNotify notify{};
        char value[MAX_STRING_SIZE] = {};
        epicsEvent done;
        // The value goes in as text (DBR_STRING is the same code in both
        // numberings of request types).
        static int put(processNotify *notify, notifyPutType type)
        {
            auto *self = static_cast<Put *>(notify->usrPvt);
            return db_put_process(notify, type, DBR_STRING, self->value, 1);
        }
        static void finished(processNotify *notify)
        {
            static_cast<Put *>(notify->usrPvt)->done.trigger();
        }
    };
    dbChannel *channel = dbChannelCreate(pv.c_str());
    if (channel == nullptr || dbChannelOpen(channel) != 0) {
        if (channel != nullptr) {
            dbChannelDelete(channel);
        }
        return "no channel " + pv;
    }
    Put put;
    std::snprintf(put.value, sizeof put.value, "%.3f", value);
    put.notify.requestType = putProcessRequest;
    put.notify.chan = channel;
    put.notify.putCallback = &Put::put;
    put.notify.doneCallback = &Put::finished;
    put.notify.usrPvt = &put;
    dbProcessNotify(&put.notify);
    std::string problem;
    if (!put.done.wait(10.0)) {
        problem = "not done within 10 s";
    } else if (put.notify.status != notifyOK) {
        problem = "notify status " + std::to_string(put.notify.status);
    }
    // The database may still hold the request when its done callback has
    // run: only the cancel hands it back, done or not (as base's dbtpn does).
    dbNotifyCancel(&put.notify);
    dbChannelDelete(channel);
    return problem;
}

// A record's value; NaN when it cannot be read.
double recordValue(const std::string &pv)
{
    DBADDR address;
    double value = std::nan("");
    if (dbNameToAddr(pv.c_str(), &address) != 0 ||
        dbGetField(&address, DBR_DOUBLE, &value, nullptr, nullptr, nullptr) != 0) {
        return std::nan("");
    }
    return value;
}

std::string channelRecord(int channel, const std::string &rest)
{
    return "S00:C0" + std::to_string(channel) + ":" + rest;
}

// While the IOC runs: puts into the record channel's setpoint, each reaching
// the crate once done, and reads of the current records, which the poller's
// callbacks process.
void putAndReadRecords(PolledRun &run)
{
    std::vector<std::string> &wrong = run.recordsFound();
    const std::string setpointRecord = run.prefix + channelRecord(recordChannel, "V0SET:St");
    for (int put = 1; run.polling; ++put) {
        const std::string problem = putAndWait(setpointRecord, setpoint(recordChannel, put));
        note(wrong, problem.empty(), "put: " + problem, put);
        note(wrong, hvsim::channelValue(0, recordChannel, "V0Set") == setpoint(recordChannel, put),
             "the put's value on the crate", put);
        for (int c = 0; c < polledChannels; ++c) {
            const double step =
                recordValue(run.prefix + channelRecord(c, "IMON:Rd")) - current(c, 0);
            note(wrong, step >= 0 && step < 100000, "IMon record of channel " + std::to_string(c),
                 put);
        }
        run.putsDone = put;
        std::this_thread::sleep_for(pause);
    }
}

// Waits until done() holds, for at most seconds.
bool waitFor(double seconds, const std::function<bool()> &done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The poller's list calls of the channels' currents: one a cycle.
size_t currentListCalls(const std::vector<hvsim::Call> &calls)
{
    size_t n = 0;
    for (const hvsim::Call &call : calls) {
        n += call.function == "CAENHV_GetChParam" && call.parameter == "IMon" &&
                     call.count == polledChannels
                 ? 1
                 : 0;
    }
    return n;
}

// The values the crate received for one channel parameter, in order.
std::vector<double> channelWrites(const std::vector<hvsim::Call> &calls, int channel,
                                  const std::string &parameter)
{
    std::vector<double> values;
    for (const hvsim::Call &call : calls) {
        if (call.function == "CAENHV_SetChParam" && call.slot == 0 && call.channel == channel &&
            call.parameter == parameter) {
            values.push_back(std::stod(call.value));
        }
    }
    return values;
}

std::vector<std::string> propertyWrites(const std::vector<hvsim::Call> &calls,
                                        const std::string &property)
{
    std::vector<std::string> values;
    for (const hvsim::Call &call : calls) {
        if (call.function == "CAENHV_SetSysProp" && call.property == property) {
            values.push_back(call.value);
        }
    }
    return values;
}

template <typename T> std::vector<double> sequence(int from, int to, T &&value)
{
    std::vector<double> values;
    for (int i = from; i < to; ++i) {
        values.push_back(static_cast<double>(value(i)));
    }
    return values;
}

// How a case runs its poller: started and stopped as the IOC's hooks do, or
// by a running IOC, whose records then take part too.
enum class PollerRunBy { itsCalls, ioc };

// The port is polled while the threads work on it; then the poller stops
// while the clients' requests go on.
void loadPolledPort(PollerRunBy by)
{
    const bool ioc = by == PollerRunBy::ioc;
    registerSupport();
    PolledRun run;
    run.port = uniquePort("polled");
    hvsim::useCrate(polledCrate());
    if (ioc) {
        run.prefix = uniquePrefix("CPOLL");
        MorvaneSetEpicsPrefix(run.prefix.c_str());
    }
    MorvaneSetPollPeriod(pollSeconds);
    const Console console = configure(run.port);
    MorvaneSetPollPeriod("0");
    ASSERT_THAT(console.err, IsEmpty());
    const std::shared_ptr<Poller> poller = findPoller(run.port);
    ASSERT_NE(poller, nullptr);
    if (ioc) {
        ASSERT_EQ(iocBuildIsolated(), 0);
        ASSERT_EQ(iocRun(), 0);
    } else {
        poller->start();
    }
    EXPECT_TRUE(poller->running());
    hvsim::clearCalls();

    std::vector<std::thread> clients;
    for (int c = 0; c < clientChannels; ++c) {
        clients.emplace_back(writeAndReadChannel, std::ref(run), c);
    }
    clients.emplace_back(readCrateValues, std::ref(run));
    std::thread crate(moveCurrents, std::ref(run));
    std::thread records;
    if (ioc) {
        records = std::thread(putAndReadRecords, std::ref(run));
    }

    const bool loaded = waitFor(60, [&] {
        for (const std::atomic<int> &rounds : run.rounds) {
            if (rounds < roundsWanted) {
                return false;
            }
        }
        return (!ioc || run.putsDone >= putsWanted) &&
               currentListCalls(hvsim::calls()) >= cyclesWanted;
    });
    EXPECT_TRUE(loaded) << "cycles " << currentListCalls(hvsim::calls()) << ", puts "
                        << run.putsDone;
    run.polling = false;
    crate.join();
    if (ioc) {
        records.join();
    }
    // The last currents reach the readers, and the records through the
    // poller's callbacks.
    const int lastStep = run.steps;
    for (int c = 0; c < polledChannels; ++c) {
        const std::string item = "S00_C0" + std::to_string(c) + "_IMON";
        EXPECT_TRUE(waitFor(10, [&] {
            return readFloat64(run.port, item).value == current(c, lastStep);
        })) << item;
    }
    if (ioc) {
        const std::string record = run.prefix + channelRecord(0, "IMON:Rd");
        EXPECT_TRUE(waitFor(10, [&] { return recordValue(record) == current(0, lastStep); }))
            << recordValue(record) << " for " << current(0, lastStep);
    }
    EXPECT_GT(readFloat64(run.port, "DRV_POLL_CYCLE").value, 0.0);
    EXPECT_EQ(readInt32(run.port, "DRV_POLL_FAILED").value, 0);

    // The poller stops while the clients' requests go on.
    if (ioc) {
        EXPECT_EQ(iocShutdown(), 0);
    } else {
        poller->stop();
    }
    EXPECT_FALSE(poller->running());
    const size_t callsBeforeStop = hvsim::calls().size();
    int roundsAtStop[clientChannels];
    for (int c = 0; c < clientChannels; ++c) {
        roundsAtStop[c] = run.rounds[c];
    }
    EXPECT_TRUE(waitFor(30, [&] {
        for (int c = 0; c < clientChannels; ++c) {
            if (run.rounds[c] < roundsAtStop[c] + roundsAfterShutdown) {
                return false;
            }
        }
        return true;
    }));
    run.clientsGoOn = false;
    for (std::thread &client : clients) {
        client.join();
    }

    for (const std::vector<std::string> &wrong : run.wrong) {
        EXPECT_THAT(wrong, IsEmpty());
    }
    const std::vector<hvsim::Call> calls = hvsim::calls();
    ASSERT_LT(calls.size(), callLogSize) << "the log lost its first calls";
    EXPECT_GE(currentListCalls(calls), static_cast<size_t>(cyclesWanted));
    for (int c = 0; c < clientChannels; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        const int rounds = run.rounds[c];
        EXPECT_EQ(channelWrites(calls, c, "V0Set"),
                  sequence(0, rounds, [c](int r) { return setpoint(c, r); }));
        EXPECT_EQ(channelWrites(calls, c, "ChToGroup"),
                  sequence(0, rounds, [c](int r) { return group(c, r); }));
        EXPECT_EQ(channelWrites(calls, c, "Pw"), sequence(0, rounds, [](int r) { return r & 1; }));
        EXPECT_EQ(hvsim::channelValue(0, c, "V0Set"), setpoint(c, rounds - 1));
    }
    std::vector<std::string> names;
    for (int r = 0; r < run.rounds[0]; ++r) {
        names.push_back(nameText(r));
    }
    EXPECT_EQ(propertyWrites(calls, "Name"), names);
    EXPECT_EQ(channelWrites(calls, recordChannel, "V0Set"),
              sequence(1, run.putsDone + 1, [](int put) { return setpoint(recordChannel, put); }))
        << "each put once, none from a readback";

    // Once stopped the poller calls nothing: after the stop the crate saw
    // the clients' writes, and no read, since polled items are read from the
    // last cycle.
    std::vector<std::string> readsAfterStop;
    size_t writesAfterStop = 0;
    for (size_t i = callsBeforeStop; i < calls.size(); ++i) {
        if (calls[i].function.rfind("CAENHV_Set", 0) == 0) {
            ++writesAfterStop;
        } else {
            readsAfterStop.push_back(calls[i].toString());
        }
    }
    EXPECT_THAT(readsAfterStop, IsEmpty());
    EXPECT_GE(writesAfterStop, static_cast<size_t>(clientChannels * roundsAfterShutdown * 3));
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

TEST(Concurrency, PolledPortUnderLoadThenItsPollerStopped)
{
    loadPolledPort(PollerRunBy::itsCalls);
}

// A port's channel names read every 10 s by their reader while client
// threads write them and names arrive from another thread: each writer reads
// back the name it wrote, every write reached the crate once and in order,
// and the stopped reader calls nothing.
TEST(Concurrency, ChannelNamesReadWhileClientsWriteThemAndNamesArrive)
{
    constexpr int namedChannels = 4;  // the last one only gets names that arrive
    constexpr int nameRounds = 60;
    registerSupport();
    driverClock().useManual();
    hvsim::Board board;
    board.model = "A1536";
    board.channels.assign(namedChannels, {numeric("V0Set", hvsim::modeRW, 1, 0, 10)});
    hvsim::CrateDescription crate;
    crate.slots = {board};
    hvsim::useCrate(crate);
    MorvaneSetChannelNames("1");
    const std::string port = uniquePort("cnames");
    const Console console = configure(port);
    MorvaneSetChannelNames("0");
    ASSERT_THAT(console.err, IsEmpty());
    const std::shared_ptr<ChannelNames> names = findChannelNames(port);
    ASSERT_NE(names, nullptr);
    names->start();
    hvsim::clearCalls();

    const auto nameOf = [](int channel, int round) {
        return "C" + std::to_string(channel) + "_" + std::to_string(round);
    };
    std::vector<std::vector<std::string>> wrong(namedChannels - 1);
    std::vector<std::thread> writers;
    for (int c = 0; c + 1 < namedChannels; ++c) {
        writers.emplace_back([&, c] {
            const AsynLeaksAllowed allowed;
            const std::string param = "NAME_S00_C0" + std::to_string(c);
            for (int r = 0; r < nameRounds; ++r) {
                const std::string name = nameOf(c, r);
                if (writeOctet(port, param, name.c_str(), name.size()).status != asynSuccess) {
                    wrong[c].push_back("write of " + name + " failed");
                }
                char buffer[32] = {};
                (void)readOctet(port, param, buffer, sizeof buffer);
                if (name != buffer) {
                    wrong[c].push_back("wrote " + name + ", read " + buffer);
                }
            }
        });
    }
    std::atomic<bool> going{true};
    std::thread clock([&going] {
        while (going) {
            driverClock().advance(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread arrivals([&going, &names] {
        for (int i = 0; going; ++i) {
            (void)names->arrived(0, namedChannels - 1, "EV_" + std::to_string(i % 100));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (std::thread &writer : writers) {
        writer.join();
    }
    const auto nameReads = [] {
        size_t reads = 0;
        for (const hvsim::Call &call : hvsim::calls()) {
            reads += call.function == "CAENHV_GetChName" ? 1 : 0;
        }
        return reads;
    };
    EXPECT_TRUE(waitFor(10, [&nameReads] { return nameReads() >= 5; }))
        << "the reader read the names every 10 s on the clock";
    names->stop();
    going = false;
    clock.join();
    arrivals.join();
    const size_t readsAtStop = nameReads();
    driverClock().advance(60);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(nameReads(), readsAtStop) << "the stopped reader reads nothing";
    driverClock().useReal();

    for (const std::vector<std::string> &mismatches : wrong) {
        EXPECT_THAT(mismatches, IsEmpty());
    }
    std::vector<std::vector<std::string>> sent(namedChannels);
    for (const hvsim::Call &call : hvsim::calls()) {
        if (call.function == "CAENHV_SetChName") {
            sent[call.channel].push_back(call.value);
        }
    }
    for (int c = 0; c + 1 < namedChannels; ++c) {
        std::vector<std::string> expected;
        for (int r = 0; r < nameRounds; ++r) {
            expected.push_back(nameOf(c, r));
        }
        EXPECT_EQ(sent[c], expected) << "channel " << c;
        EXPECT_EQ(hvsim::channelName(0, c), expected.back());
    }
    EXPECT_THAT(sent[namedChannels - 1], IsEmpty());
}

// Runs iocInit: the last case of the program.  Not in the ThreadSanitizer
// build: once iocRun sets interruptAccept, each asyn port's callback thread
// ends by deleting its own epicsThread, whose join of itself trips
// ThreadSanitizer's own check (pthread_join consumes the thread before it
// fails with EDEADLK, and base's pthread_detach then finds no thread).
TEST(Concurrency, PolledPortOfARunningIocUnderLoadThenTheIocShutDown)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "asyn's port callback threads end themselves as ThreadSanitizer cannot follow";
#endif
    loadPolledPort(PollerRunBy::ioc);
}

}  // namespace
