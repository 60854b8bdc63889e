// recordLiveTest.cpp - the records of a live simulated crate on the manual
// clock, in an in-process IOC: values and status bits follow the ramps and a
// trip as the clock moves, whether the test processes the records or their
// own one-second scans do.  Values move only when the test moves the clock,
// so every check holds whenever those scans run.
#include <cmath>
#include <string>
#include <vector>

#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <epicsUnitTest.h>
#include <testMain.h>

#include "hvsim/Simulator.h"
#include "recordAccess.h"
#include "testIoc.h"

using namespace recordstest;

namespace {

const std::string prefix = "RL:";

// Channel 0: off, V0Set 100 V, ramps at 10 V/s up and 20 V/s down, on the
// default 100 MOhm load.  Channel 1: off, V0Set 150 V at 50 V/s, I0Set
// 100 uA on a 1 MOhm load (over-current above 100 V), trips after 1 s of
// it and is then killed.
hvsim::CrateDescription liveCrate()
{
    using namespace hvsim::build;
    const auto channel = [](double v0Set, double rampUp, double rampDown) {
        return std::vector<hvsim::Parameter>{
            numeric("V0Set", hvsim::modeRW, v0Set, 0, 3000, 2, 0),
            numeric("RUp", hvsim::modeRW, rampUp, 1, 500, 7, 0),
            numeric("RDWn", hvsim::modeRW, rampDown, 1, 500, 7, 0),
            numeric("VMon", hvsim::modeRO, 0, 0, 3000, 2, 0),
            ofType("Status", hvsim::typeChStatus, hvsim::modeRO, 0),
            onOff("Pw", hvsim::modeRW, 0),
        };
    };
    std::vector<hvsim::Parameter> tripping = channel(150, 50, 50);
    tripping.push_back(numeric("I0Set", hvsim::modeRW, 100, 0, 1000, 1, -6));
    tripping.push_back(numeric("IMon", hvsim::modeRO, 0, 0, 1000, 1, -6));
    tripping.push_back(numeric("Trip", hvsim::modeRW, 1, 0, 1000, 8, 0));
    tripping.push_back(onOff("PDwn", hvsim::modeRW, 0, "Ramp", "Kill"));

    hvsim::Board board;
    board.model = "A1536";
    board.channels = {channel(100, 10, 20), tripping};
    board.loads = {hvsim::defaultLoadOhms, 1e6};
    hvsim::CrateDescription crate;
    crate.slots = {board};
    crate.live = true;
    return crate;
}

// The model works in 32-bit floats.
void testValueNear(const std::string &record, double expected)
{
    double value = 0;
    long count = 1;
    DBADDR address;
    const bool read = dbNameToAddr(record.c_str(), &address) == 0 &&
                      dbGetField(&address, DBR_DOUBLE, &value, nullptr, &count, nullptr) == 0;
    testOk(read && std::fabs(value - expected) < 1e-3, "%s == %g", record.c_str(), expected);
    if (read && std::fabs(value - expected) >= 1e-3) {
        testDiag("the record holds %.9g", value);
    }
}

struct Reading {
    std::string record;
    double value;
};

// The clock moves on, an output may be written, then each input is
// processed and read.
struct Step {
    double seconds;
    std::string output, value;
    std::vector<Reading> readings;
    const char *what;
};

// Two per output written, two per reading.
int stepPoints(const std::vector<Step> &steps)
{
    int points = 0;
    for (const Step &step : steps) {
        points += (step.output.empty() ? 0 : 2) + 2 * static_cast<int>(step.readings.size());
    }
    return points;
}

void runSteps(const std::vector<Step> &steps)
{
    for (const Step &step : steps) {
        testDiag("%s", step.what);
        if (step.seconds > 0) {
            hvsim::advanceClock(step.seconds);
        }
        if (!step.output.empty()) {
            testPutDone(prefix + step.output, step.value);
            testAlarm(prefix + step.output, "NO_ALARM", "NO_ALARM");
        }
        for (const Reading &reading : step.readings) {
            testProcessDone(prefix + reading.record);
            testValueNear(prefix + reading.record, reading.value);
        }
    }
}

std::vector<Step> rampsOfChannel0()
{
    const std::string vMon = "S00:C00:VMON:Rd", on = "S00:C00:STATUS_ON:Rd",
                      up = "S00:C00:STATUS_RU:Rd", down = "S00:C00:STATUS_RD:Rd";
    return {
        {0, "", "", {{on, 0}, {up, 0}, {vMon, 0}}, "channel 0 off at the start"},
        {0,
         "S00:C00:PW:St",
         "On",
         {{vMon, 0}, {on, 1}, {up, 1}},
         "switched on: ramping up, the clock has not moved"},
        {2.5, "", "", {{vMon, 25}}, "2.5 s at RUp 10 V/s"},
        {7.25, "", "", {{vMon, 97.5}, {up, 1}}, "9.75 s: still ramping up"},
        {0.25, "", "", {{vMon, 100}, {up, 0}, {on, 1}}, "V0Set reached after 10 s"},
        {5, "", "", {{vMon, 100}, {"S00:C00:PW:Rd", 1}}, "standing at V0Set"},
        {0, "S00:C00:V0SET:St", "120", {{up, 1}}, "a new V0Set while on"},
        {1, "", "", {{vMon, 110}, {"S00:C00:V0SET:Rd", 120}}, "ramping to the new V0Set"},
        {0, "S00:C00:PW:St", "Off", {{down, 1}, {up, 0}}, "switched off at 110 V"},
        {1.5,
         "",
         "",
         {{vMon, 80}, {down, 1}, {on, 1}},
         "1.5 s at RDWn 20 V/s: on while ramping down"},
        {4, "", "", {{vMon, 0}, {down, 0}, {on, 0}}, "down at 0 and off"},
    };
}

std::vector<Step> tripOfChannel1()
{
    const std::string vMon = "S00:C01:VMON:Rd", iMon = "S00:C01:IMON:Rd",
                      on = "S00:C01:STATUS_ON:Rd", overCurrent = "S00:C01:STATUS_OC:Rd",
                      tripped = "S00:C01:STATUS_IT:Rd", pw = "S00:C01:PW:Rd";
    return {
        {0, "S00:C01:PW:St", "1", {{on, 1}, {overCurrent, 0}, {pw, 1}}, "channel 1 switched on"},
        {2.5,
         "",
         "",
         {{vMon, 125}, {iMon, 125}, {overCurrent, 1}, {tripped, 0}, {on, 1}},
         "2.5 s at 50 V/s: over-current since 100 V"},
        {1,
         "",
         "",
         {{vMon, 0}, {iMon, 0}, {tripped, 1}, {overCurrent, 0}, {on, 0}, {pw, 0}},
         "1 s of over-current: tripped, Pw off and killed"},
        {0, "S00:C01:PW:St", "1", {{tripped, 0}, {on, 1}}, "switched on again: the trip clears"},
        {0, "S00:C01:PW:St", "0", {}, "switched off before it trips again"},
    };
}

// No processing by the test: the records' own scans post the changes.
constexpr int scanPoints = 6;
void testScansFollowTheClock()
{
    testDiag("the one-second scans follow the clock");
    const std::string vMon = prefix + "S00:C00:VMON:Rd", up = prefix + "S00:C00:STATUS_RU:Rd";
    testMonitor *vMonMonitor = testMonitorCreate(vMon.c_str(), DBE_VALUE, 0);
    testMonitor *upMonitor = testMonitorCreate(up.c_str(), DBE_VALUE, 0);

    // Status bits follow a new setting at once, VMon only as time passes.
    testPutDone(prefix + "S00:C00:PW:St", "On");
    testMonitorWait(upMonitor);
    testdbGetFieldEqual(up.c_str(), DBR_DOUBLE, 1.0);
    testMonitorCount(upMonitor, 1);
    testOk(testMonitorCount(vMonMonitor, 1) == 0, "no new VMon while the clock stands still");

    hvsim::advanceClock(3);
    testMonitorWait(vMonMonitor);
    testValueNear(vMon, 30);
    testMonitorCount(vMonMonitor, 1);

    // 120 V at 10 V/s: reached 9 s later.
    hvsim::advanceClock(9);
    testMonitorWait(upMonitor);
    testdbGetFieldEqual(up.c_str(), DBR_DOUBLE, 0.0);
    testMonitorWait(vMonMonitor);
    testValueNear(vMon, 120);

    testMonitorDestroy(vMonMonitor);
    testMonitorDestroy(upMonitor);
}

}  // namespace

MAIN(recordLiveTest)
{
    const std::vector<Step> ramps = rampsOfChannel0();
    const std::vector<Step> trip = tripOfChannel1();
    testPlan(bootIocPoints + stepPoints(ramps) + stepPoints(trip) + scanPoints);
    hvsim::useManualClock();
    const std::string port = processPortName("RL");
    bootIoc(liveCrate(), prefix, port);
    runSteps(ramps);
    runSteps(trip);
    testScansFollowTheClock();
    shutDownIoc(port);
    return testDone();
}
