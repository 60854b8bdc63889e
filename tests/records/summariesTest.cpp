// summariesTest.cpp - the status summaries of a port in poll mode, in an
// in-process IOC: their records for the boards whose channels have status
// words and for the crate, the counts a cycle brings (a trip counted by the
// cycle that reads it), the fault's MAJOR alarm, INVALID over a status word
// the crate refuses and through a cut, and inputs refusing puts.  The
// period is far beyond the test's run time: the test alone runs the cycles.
#include <string>
#include <vector>

#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <epicsUnitTest.h>
#include <testMain.h>

#include "hvsim/Simulator.h"
#include "pollPeriod.h"
#include "poller.h"
#include "recordAccess.h"
#include "testIoc.h"

using namespace recordstest;

namespace {

const std::string prefix = "SM:";

// Bits of a channel status word.
constexpr int on = 1;
constexpr int rampingUp = 2;
constexpr int rampingDown = 4;
constexpr int overVoltage = 16;
constexpr int externalTrip = 64;
constexpr int internalTrip = 512;

hvsim::Board board(const std::vector<int> &statuses)
{
    using namespace hvsim::build;
    hvsim::Board board;
    board.model = "A1536";
    for (const int status : statuses) {
        board.channels.push_back({numeric("V0Set", hvsim::modeRW, 0, 0, 3000, 2, 0),
                                  ofType("Status", hvsim::typeChStatus, hvsim::modeRO, status),
                                  onOff("Pw", hvsim::modeRW, status & on)});
    }
    return board;
}

// Slot 0: three channels, slot 1: a board without status words, slot 2:
// two channels.
hvsim::CrateDescription summaryCrate()
{
    using namespace hvsim::build;
    hvsim::Board plain;
    plain.model = "A1834";
    plain.channels = {{numeric("V0Set", hvsim::modeRW, 0, 0, 3000, 2, 0)}};
    hvsim::CrateDescription crate;
    crate.slots = {board({on, 0, on | rampingUp}), plain, board({0, rampingDown})};
    return crate;
}

std::string summary(const std::string &scope, const char *name)
{
    return prefix + "SUM:" + scope + name + ":Rd";
}

const char *const boardScopes[] = {"S00:", "S02:", ""};
const char *const names[] = {"ON", "RAMPING", "TRIPPED", "FAULT"};

// One per summary of slots 0 and 2 and of the crate, one for slot 1.
constexpr int recordsPoints = 3 * 4 + 1;
void testRecords()
{
    for (const char *scope : boardScopes) {
        for (const char *name : names) {
            testRecordExists(summary(scope, name), true);
        }
    }
    testRecordExists(summary("S01:", "ON"), false);
}

struct Counts {
    long on, ramping, tripped, fault;
};

// The counts of a board or the crate (scope "S00:", ""), and the fault's
// alarm.
constexpr int countsPoints = 5;
void testCounts(const std::string &scope, const Counts &counts)
{
    testdbGetFieldEqual(summary(scope, "ON").c_str(), DBF_LONG, counts.on);
    testdbGetFieldEqual(summary(scope, "RAMPING").c_str(), DBF_LONG, counts.ramping);
    testdbGetFieldEqual(summary(scope, "TRIPPED").c_str(), DBF_LONG, counts.tripped);
    testdbGetFieldEqual(summary(scope, "FAULT").c_str(), DBF_LONG, counts.fault);
    testAlarm(summary(scope, "FAULT"), counts.fault ? "STATE" : "NO_ALARM",
              counts.fault ? "MAJOR" : "NO_ALARM");
}

// Runs one cycle and waits until the records it called back have
// processed.
void cycle(const std::string &port)
{
    findPoller(port)->runCycle();
    testSyncCallback();
}

// A channel's status word as the crate holds it, for a case.
struct StatusChange {
    int slot;
    int channel;
    int status;
};

struct CountCase {
    const char *what;
    std::vector<StatusChange> changes;
    Counts slot0, slot2, crate;
};

const CountCase countCases[] = {
    {"as the crate starts", {}, {2, 1, 0, 0}, {0, 1, 0, 0}, {2, 2, 0, 0}},
    {"an internal trip is counted by the cycle that reads it",
     {{2, 1, internalTrip}},
     {2, 1, 0, 0},
     {0, 0, 1, 1},
     {2, 1, 1, 1}},
    {"an external trip too, on the other board",
     {{0, 0, externalTrip}},
     {1, 1, 1, 1},
     {0, 0, 1, 1},
     {1, 1, 2, 1}},
    {"a MINOR bit is no fault; the trips cleared",
     {{0, 0, on | overVoltage}, {2, 1, 0}},
     {2, 1, 0, 0},
     {0, 0, 0, 0},
     {2, 1, 0, 0}},
};

int countCasesPoints()
{
    return static_cast<int>(std::size(countCases)) * 3 * countsPoints;
}

void testCountCases(const std::string &port)
{
    for (const CountCase &c : countCases) {
        testDiag("%s", c.what);
        for (const StatusChange &change : c.changes) {
            hvsim::setChannelValue(change.slot, change.channel, "Status", change.status);
        }
        cycle(port);
        testCounts("S00:", c.slot0);
        testCounts("S02:", c.slot2);
        testCounts("", c.crate);
    }
}

// A status word the crate refuses makes its board's summaries and the
// crate's INVALID, not the other board's; the next good cycle clears them.
constexpr int unreadablePoints = 2 * 4 + 3;
void testUnreadableStatusWord(const std::string &port)
{
    hvsim::Fault fault;
    fault.call = "CAENHV_GetChParam";
    fault.slot = 0;
    fault.channel = 1;
    fault.parameter = "Status";
    hvsim::addFault(fault);
    cycle(port);
    for (const char *scope : {"S00:", ""}) {
        for (const char *name : names) {
            testAlarm(summary(scope, name), "READ", "INVALID");
        }
    }
    testAlarm(summary("S02:", "ON"), "NO_ALARM", "NO_ALARM");
    hvsim::clearFaults();
    cycle(port);
    testAlarm(summary("S00:", "ON"), "NO_ALARM", "NO_ALARM");
    testAlarm(summary("", "FAULT"), "NO_ALARM", "NO_ALARM");
}

// Through a cut every summary goes INVALID at once; the first cycle once
// the link is back clears them.
constexpr int cutPoints = 1 + 3 + 1 + 3 + 1;
void testCut(const std::string &port)
{
    hvsim::setReachable(false);
    findPoller(port)->runCycle();
    testAlarmWithin(prefix + "DRV:CONNECTED:Rd", "STATE", "MAJOR", 10);
    for (const char *scope : boardScopes) {
        testAlarmWithin(summary(scope, "TRIPPED"), "READ", "INVALID", 10);
    }
    hvsim::setReachable(true);
    testAlarmWithin(prefix + "DRV:CONNECTED:Rd", "NO_ALARM", "NO_ALARM", 10);
    cycle(port);
    for (const char *scope : boardScopes) {
        testAlarm(summary(scope, "TRIPPED"), "NO_ALARM", "NO_ALARM");
    }
    testdbGetFieldEqual(summary("", "ON").c_str(), DBF_LONG, 2);
}

constexpr int refusedPoints = 2 * putRefusedPoints;
void testInputsRefusePuts()
{
    testPutRefused(summary("S00:", "ON"), "7");
    testPutRefused(summary("", "FAULT"), "1");
}

}  // namespace

MAIN(summariesTest)
{
    testPlan(bootIocPoints + recordsPoints + countCasesPoints() + unreadablePoints + cutPoints +
             refusedPoints);
    const std::string port = processPortName("SM");
    MorvaneSetPollPeriod("1000");
    bootIoc(summaryCrate(), prefix, port);
    MorvaneSetPollPeriod("0");
    if (findPoller(port) == nullptr) {
        testAbort("no poller");
    }
    // The first cycle's values, called back once the IOC runs.
    testSyncCallback();
    testRecords();
    testCountCases(port);
    testUnreadableStatusWord(port);
    testCut(port);
    testInputsRefusePuts();
    shutDownIoc(port);
    return testDone();
}
