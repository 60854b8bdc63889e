// pollModeTest.cpp - the records of a port in poll mode, in an in-process
// IOC: the bulk wrapper calls of a cycle, values and status bits reaching the
// records through I/O Intr, inputs refusing puts, outputs following the
// crate, direct writes (one inside a list read), the alarms of a failing
// list call, and a whole-board output written in a cut.  The period is far beyond the test's
// run time, so that the test alone runs the cycles, one at a time.
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <asynDriver.h>
#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <epicsThread.h>
#include <epicsUnitTest.h>
#include <testMain.h>

#include "hvsim/Simulator.h"
#include "listCallGate.h"
#include "pollPeriod.h"
#include "poller.h"
#include "recordAccess.h"
#include "testIoc.h"

using namespace recordstest;

namespace {

// Drives an in-process IOC against a simulated crate and compares what the records hold with what
// the crate was asked. MAIN boots both once, then four test functions share that simulator and
// those records. A step usually changes a value or adds a fault in the simulator, calls cycle, and
// checks record fields or the simulator's call log. Monitors have to exist before the cycle whose
// updates they wait for, and the log is cleared just before the calls to be counted.
const std::string prefix = "PM:";
constexpr size_t channelsOfSlot0 = 4;
constexpr size_t channelsOfSlot2 = 2;

// V0Set starts at 10 times the channel's index, so channel 2 holds 20 and channel 3 holds 30, the
// numbers checked later. Distinct values also show a list answer that lands on the wrong channel.
hvsim::Board board(size_t channels)
{
    using namespace hvsim::build;
    hvsim::Board board;
    board.model = "A1536";
    board.parameters = {numeric("Temp", hvsim::modeRO, 30, 0, 100, 4, 0),
                        ofType("BdStatus", hvsim::typeBdStatus, hvsim::modeRO, 0)};
    for (size_t c = 0; c < channels; ++c) {
        board.channels.push_back({
            numeric("V0Set", hvsim::modeRW, 10.0 * static_cast<double>(c), 0, 3000, 2, 0),
            numeric("VMon", hvsim::modeRO, 0, 0, 3000, 2, 0),
            ofType("Status", hvsim::typeChStatus, hvsim::modeRO, 0),
            onOff("Pw", hvsim::modeRW, 0),
            numeric("SVMax", hvsim::modeWO, 0, 0, 3000, 2, 0),
        });
    }
    return board;
}

hvsim::CrateDescription pollCrate()
{
    hvsim::CrateDescription crate;
    crate.slots = {board(channelsOfSlot0), std::nullopt, board(channelsOfSlot2)};
    crate.properties = {
        hvsim::build::numberProperty("SwRelease", hvsim::propReal, hvsim::modeRO, 1.5),
        hvsim::build::textProperty("Name", hvsim::modeRO, "crate one"),
        hvsim::build::textProperty("Location", hvsim::modeRW, "hall A")};
    return crate;
}

// Runs one cycle and waits for the processing each monitor expects.
void cycle(const std::string &port, const std::vector<testMonitor *> &expecting = {})
{
    // Needs a running poller: MAIN aborts before the first call when the port has none.
    findPoller(port)->runCycle();
    // The records process through callbacks, so the end of runCycle does not mean they hold the
    // new values. Pass only records that post a change in this cycle; for any other the wait would
    // run out.
    for (testMonitor *monitor : expecting) {
        testMonitorWait(monitor);
    }
}

testMonitor *watch(const std::string &record)
{
    // DBE_ALARM matters for a failing read, which changes the record's alarm but not necessarily
    // its value. The caller destroys the monitor.
    return testMonitorCreate((prefix + record).c_str(), DBE_VALUE | DBE_ALARM, 0);
}

// What a cycle reads: these channel parameters (not the write-only SVMax)
// of the boards in these slots with their channel counts, these board
// parameters.
const std::string polledChannelParameters[] = {"V0Set", "VMon", "Status", "Pw"};
const std::pair<int, int> polledBoards[] = {{0, channelsOfSlot0}, {2, channelsOfSlot2}};
const char *const polledBoardParameters[] = {"Temp", "BdStatus"};

// One per channel parameter of each board, one per board parameter, one
// for the number of channel lists, one for the system properties' calls.
int bulkCallPoints()
{
    return static_cast<int>(std::size(polledBoards) * std::size(polledChannelParameters) +
                            std::size(polledBoardParameters)) +
           2;
}

// One list call per (slot, parameter) over all the board's channels, none
// for the write-only SVMax; one board call per parameter over both slots.
void testBulkCalls(const std::string &port)
{
    hvsim::clearCalls();
    cycle(port);
    std::map<std::pair<int, std::string>, std::vector<int>> channelCalls;
    std::map<std::string, std::vector<int>> boardCalls;
    int propertyCalls = 0;
    for (const hvsim::Call &call : hvsim::calls()) {
        if (call.function == "CAENHV_GetChParam") {
            channelCalls[{call.slot, call.parameter}].push_back(call.count);
        } else if (call.function == "CAENHV_GetBdParam") {
            boardCalls[call.parameter].push_back(call.count);
        } else if (call.function == "CAENHV_GetSysProp") {
            ++propertyCalls;
        }
    }
    const size_t readable = std::size(polledChannelParameters);
    testOk(channelCalls.size() == std::size(polledBoards) * readable,
           "a cycle reads %zu channel parameters of %zu boards (%zu calls)", readable,
           std::size(polledBoards), channelCalls.size());
    for (const auto &[slot, channels] : polledBoards) {
        for (const std::string &param : polledChannelParameters) {
            const auto counts = channelCalls[{slot, param}];
            testOk(counts == std::vector<int>{channels},
                   "slot %d, %s: one call over its %d channels", slot, param.c_str(), channels);
        }
    }
    const int boards = static_cast<int>(std::size(polledBoards));
    for (const char *param : polledBoardParameters) {
        testOk(boardCalls[param] == std::vector<int>{boards},
               "board parameter %s: one call, %d slots", param, boards);
    }
    testOk(propertyCalls == 3, "three system properties: one call each (%d)", propertyCalls);
}

constexpr int inputPoints = 6;
void testInputs(const std::string &port)
{
    testdbGetFieldEqual((prefix + "S00:C01:VMON:Rd.SCAN").c_str(), DBF_STRING, "I/O Intr");
    // Created before the values change, so that no update can slip past the wait.
    testMonitor *vmon = watch("S00:C01:VMON:Rd");
    testMonitor *temp = watch("S02:TEMP:Rd");
    testMonitor *rampUp = watch("S02:C01:STATUS_RU:Rd");
    hvsim::setChannelValue(0, 1, "VMon", 42.5);
    hvsim::setBoardValue(2, "Temp", 37);
    // 2 is binary 10: bit 1 sets STATUS_RU, while bit 0, which feeds STATUS_ON, stays clear.
    // STATUS_ON therefore does not change and is not among the monitors waited for.
    hvsim::setChannelValue(2, 1, "Status", 2);
    cycle(port, {vmon, temp, rampUp});
    testdbGetFieldEqual((prefix + "S00:C01:VMON:Rd").c_str(), DBF_DOUBLE, 42.5);
    testdbGetFieldEqual((prefix + "S02:TEMP:Rd").c_str(), DBF_DOUBLE, 37.0);
    testdbGetFieldEqual((prefix + "S02:C01:STATUS_RU:Rd").c_str(), DBF_LONG, 1);
    testdbGetFieldEqual((prefix + "S02:C01:STATUS_ON:Rd").c_str(), DBF_LONG, 0);
    testdbGetFieldEqual((prefix + "C:SWRELEASE:Rd").c_str(), DBF_DOUBLE, 1.5);
    testMonitorDestroy(vmon);
    testMonitorDestroy(temp);
    testMonitorDestroy(rampUp);
}

// An I/O Intr input showed a value a client put until the crate's value
// changed; it refuses the put, and the port's callbacks still reach it.
const char *const refusingInputs[] = {
    "S00:C01:VMON:Rd",      "S02:C01:STATUS_RU:Rd", "C:NAME:Rd",        "DRV:POLL_CYCLE:Rd",
    "DRV:POLL_OVERRUNS:Rd", "DRV:POLL_FAILED:Rd",   "DRV:CONNECTED:Rd", "DRV:RECONNECTS:Rd"};

// The refusals, and the value that follows the crate.
int inputsRefusePutsPoints()
{
    return dispOfEveryRecordPoints +
           putRefusedPoints * static_cast<int>(std::size(refusingInputs)) + 1;
}

void testInputsRefusePuts(const std::string &port)
{
    testDispOfEveryRecord();
    for (const char *record : refusingInputs) {
        testPutRefused(prefix + record, "0");
    }
    testMonitor *vmon = watch("S00:C01:VMON:Rd");
    hvsim::setChannelValue(0, 1, "VMon", 43.5);
    cycle(port, {vmon});
    testdbGetFieldEqual((prefix + "S00:C01:VMON:Rd").c_str(), DBF_DOUBLE, 43.5);
    testMonitorDestroy(vmon);
}

constexpr int outputPoints = 8;
void testOutputs(const std::string &port)
{
    testdbGetFieldEqual((prefix + "S00:C03:V0SET:St").c_str(), DBF_DOUBLE, 30.0);
    testMonitor *setpoint = watch("S00:C03:V0SET:St");
    testMonitor *power = watch("S00:C03:PW:St");
    hvsim::setChannelValue(0, 3, "V0Set", 123);
    hvsim::setChannelValue(0, 3, "Pw", 1);
    cycle(port, {setpoint, power});
    testdbGetFieldEqual((prefix + "S00:C03:V0SET:St").c_str(), DBF_DOUBLE, 123.0);
    testdbGetFieldEqual((prefix + "S00:C03:PW:St").c_str(), DBF_LONG, 1);
    testMonitorDestroy(setpoint);
    testMonitorDestroy(power);

    // A text output follows the crate too (asyn's octet output needs a ring
    // of more than one value for that).
    testdbGetFieldEqual((prefix + "C:LOCATION:St").c_str(), DBF_STRING, "hall A");
    hvsim::setProperty(hvsim::build::textProperty("Location", hvsim::modeRW, "hall B"));
    cycle(port);
    testSyncCallback();
    testdbGetFieldEqual((prefix + "C:LOCATION:St").c_str(), DBF_STRING, "hall B");

    hvsim::clearCalls();
    testPutDone(prefix + "S00:C02:V0SET:St", "77");
    testOk(hvsim::channelValue(0, 2, "V0Set") == 77, "a write reaches the crate without a cycle");
    const auto calls = hvsim::calls();
    testOk(calls.size() == 1 && calls[0].function == "CAENHV_SetChParam",
           "the write is one CAENHV_SetChParam (%zu calls)", calls.size());
}

// What stays out of alarm while channel 1's VMon fails: the other channels'
// VMon and channel 1's V0Set.
const char *const goodRecords[] = {"S00:C00:VMON:Rd", "S00:C02:VMON:Rd", "S00:C01:V0SET:Rd"};

// One per good record, five more.
int failingListCallPoints()
{
    return static_cast<int>(std::size(goodRecords)) + 5;
}

// A fault on one channel fails the list call; that cycle reads the channels
// one by one and only the faulty one goes into alarm.
void testFailingListCall(const std::string &port)
{
    testMonitor *bad = watch("S00:C01:VMON:Rd");
    testMonitor *failed = watch("DRV:POLL_FAILED:Rd");
    hvsim::Fault fault;
    fault.call = "CAENHV_GetChParam";
    fault.slot = 0;
    fault.channel = 1;
    fault.parameter = "VMon";
    hvsim::addFault(fault);
    hvsim::clearCalls();
    cycle(port, {bad, failed});
    testAlarm(prefix + "S00:C01:VMON:Rd", "READ", "INVALID");
    for (const char *good : goodRecords) {
        testAlarm(prefix + good, "NO_ALARM", "NO_ALARM");
    }
    testdbGetFieldEqual((prefix + "DRV:POLL_FAILED:Rd").c_str(), DBF_LONG, 2);
    const auto calls = hvsim::calls();
    const auto vmonReads = std::count_if(calls.begin(), calls.end(), [](const hvsim::Call &c) {
        return c.function == "CAENHV_GetChParam" && c.slot == 0 && c.parameter == "VMon";
    });
    testOk(vmonReads == 1 + static_cast<long>(channelsOfSlot0),
           "the list call, then one call per channel (%ld)", static_cast<long>(vmonReads));

    hvsim::clearFaults();
    cycle(port, {bad, failed});
    testAlarm(prefix + "S00:C01:VMON:Rd", "NO_ALARM", "NO_ALARM");
    testdbGetFieldEqual((prefix + "DRV:POLL_FAILED:Rd").c_str(), DBF_LONG, 0);
    testMonitorDestroy(bad);
    testMonitorDestroy(failed);
}

// The callbacks that asyn's output support held back while an output
// processed are replayed one after another, each replay queueing the next:
// one round of the callback queues per value held back (two at most here,
// the read's and the write's).
void replayHeldBackCallbacks()
{
    testSyncCallback();
    testSyncCallback();
}

// A cycle's list read of V0Set is held while a put of a channel's output
// comes: the write waits for the port and is sent once the read has been
// stored.  asyn's output support holds back the callbacks that come while
// its record processes and replays them after it; the read's value, older
// than the write, must not be the last the output and its input show.
struct WriteDuringRead {
    const char *what;
    // What changes the crate's value between the last cycle and the read.
    double crateBefore;
    bool byAnotherClient;
};
const WriteDuringRead writesDuringReads[] = {
    {"the read brings the last write", 55, false},
    {"the read brings a value another client set", 7, true},
};

// Five per case: the read held, the put ended, the output, the input and the
// crate; one more for the put before the read of a case without another
// client.
int writeDuringAListReadPoints()
{
    int points = 0;
    for (const WriteDuringRead &c : writesDuringReads) {
        points += 5 + (c.byAnotherClient ? 0 : 1);
    }
    return points;
}

void testWriteDuringAListRead(const std::string &port)
{
    const auto &cases = writesDuringReads;
    const std::string output = prefix + "S00:C01:V0SET:St";
    const std::string input = prefix + "S00:C01:V0SET:Rd";
    double written = 60;
    for (const WriteDuringRead &c : cases) {
        testDiag("a write during a list read: %s", c.what);
        if (c.byAnotherClient) {
            hvsim::setChannelValue(0, 1, "V0Set", c.crateBefore);
        } else {
            testPutDone(output, std::to_string(c.crateBefore));
        }
        armListCall(0, "V0Set");
        std::thread cycling([&port] { findPoller(port)->runCycle(); });
        testOk(listCallHeld(), "the cycle's list read of V0Set is under way");
        {
            PendingPut put(output, std::to_string(written));
            releaseListCall();
            put.testDone();
        }
        cycling.join();
        replayHeldBackCallbacks();
        testdbGetFieldEqual(output.c_str(), DBF_DOUBLE, written);
        testdbGetFieldEqual(input.c_str(), DBF_DOUBLE, written);
        testOk(hvsim::channelValue(0, 1, "V0Set") == written, "the crate holds %g", written);
        written += 10;
    }
}

// Waits (at most 10 s) until asyn has marked the port disconnected, after it
// has passed on what was queued at the loss: from then on it refuses every
// request at once, and none waits in its queue for the link.  One test point.
void testPortDisconnected(const std::string &port)
{
    asynUser *user = pasynManager->createAsynUser(nullptr, nullptr);
    int connected = 1;
    if (pasynManager->connectDevice(user, port.c_str(), -1) == asynSuccess) {
        for (double waited = 0; waited < 10; waited += 0.02) {
            if (pasynManager->isConnected(user, &connected) != asynSuccess || !connected) {
                break;
            }
            epicsThreadSleep(0.02);
        }
        pasynManager->disconnect(user);
    }
    pasynManager->freeAsynUser(user);
    testOk(!connected, "asyn has port %s disconnected", port.c_str());
}

// Fifteen, and one per channel of slot 0.
int boardCommandAfterACutPoints()
{
    return 15 + static_cast<int>(channelsOfSlot0);
}

// A whole-board output written in a cut: WRITE or COMM INVALID, nothing
// sent; at the end of the first cycle once the link is back it shows the
// value the board last took through it, without an alarm.
void testBoardCommandAfterACut(const std::string &port)
{
    const std::string v0Set = prefix + "S00:ALL:V0SET:St";
    const std::string power = prefix + "S00:ALL:PW:St";
    testPutDone(v0Set, "40");
    testAlarm(v0Set, "NO_ALARM", "NO_ALARM");
    testAlarm(power, "UDF", "INVALID");
    std::vector<double> powerBefore;
    for (size_t c = 0; c < channelsOfSlot0; ++c) {
        powerBefore.push_back(hvsim::channelValue(0, static_cast<int>(c), "Pw"));
    }

    hvsim::setReachable(false);
    cycle(port);
    testAlarmWithin(prefix + "DRV:CONNECTED:Rd", "STATE", "MAJOR", 10);
    testPortDisconnected(port);
    testPutDone(v0Set, "50");
    testPutDone(power, "On");
    testAlarmWithin(v0Set, "WRITE|COMM", "INVALID", 1);
    testAlarmWithin(power, "WRITE|COMM", "INVALID", 1);

    hvsim::setReachable(true);
    testAlarmWithin(prefix + "DRV:CONNECTED:Rd", "NO_ALARM", "NO_ALARM", 10);
    testSyncCallback();
    testAlarmWithin(v0Set, "WRITE|COMM", "INVALID", 0);
    cycle(port);
    testSyncCallback();
    testAlarm(v0Set, "NO_ALARM", "NO_ALARM");
    testdbGetFieldEqual(v0Set.c_str(), DBF_DOUBLE, 40.0);
    testAlarm(power, "NO_ALARM", "NO_ALARM");
    testdbGetFieldEqual(power.c_str(), DBF_STRING, "Off");
    for (size_t c = 0; c < channelsOfSlot0; ++c) {
        testOk(hvsim::channelValue(0, static_cast<int>(c), "V0Set") == 40 &&
                   hvsim::channelValue(0, static_cast<int>(c), "Pw") == powerBefore[c],
               "channel %zu kept 40 V and its Pw: nothing of the cut was sent", c);
    }
}

}  // namespace

MAIN(pollModeTest)
{
    // The refused period, the poller, the first cycle's three values, the
    // checks in turn, the poller's stop.
    testPlan(1 + bootIocPoints + 1 + 3 + bulkCallPoints() + inputPoints + inputsRefusePutsPoints() +
             outputPoints + writeDuringAListReadPoints() + failingListCallPoints() +
             boardCommandAfterACutPoints() + 1);
    const std::string port = processPortName("PM");
    MorvaneSetPollPeriod("bad");
    MorvaneSetPollPeriod("-1");
    testOk(pollPeriod() == 0, "a refused period leaves poll mode off");
    MorvaneSetPollPeriod("1000");
    bootIoc(pollCrate(), prefix, port);
    MorvaneSetPollPeriod("0");
    const auto poller = findPoller(port);
    testOk(poller != nullptr && poller->running(), "the port polls once the IOC runs");
    if (poller == nullptr) {
        testAbort("no poller");
    }
    // The values of the first cycle, called back once the IOC runs.
    testSyncCallback();
    testdbGetFieldEqual((prefix + "S00:C02:V0SET:Rd").c_str(), DBF_DOUBLE, 20.0);
    testdbGetFieldEqual((prefix + "C:NAME:Rd").c_str(), DBF_STRING, "crate one");
    testdbGetFieldEqual((prefix + "S00:C02:V0SET:St").c_str(), DBF_DOUBLE, 20.0);
    testBulkCalls(port);
    testInputs(port);
    testInputsRefusePuts(port);
    testOutputs(port);
    testWriteDuringAListRead(port);
    testFailingListCall(port);
    testBoardCommandAfterACut(port);
    shutDownIoc(port);
    testOk(!poller->running(), "the poller stops when the IOC shuts down");
    return testDone();
}
