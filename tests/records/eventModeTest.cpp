// eventModeTest.cpp - the records of a port in event mode, in an in-process
// IOC on a simulated SY4527 that sends its changes: inputs and status bits
// following the crate's events through I/O Intr without a poll cycle, the
// outputs' readback, a client's write and the crate's answer, the health
// records, the alarm of every event-fed record while the link is cut, and
// the values of the new session.
#include <chrono>
#include <string>
#include <thread>

#include <asynDriver.h>
#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <epicsUnitTest.h>
#include <testMain.h>

#include "eventPortsCommand.h"
#include "hvsim/Simulator.h"
#include "poller.h"
#include "testIoc.h"

using namespace recordstest;

namespace {

const std::string prefix = "EM:";

hvsim::CrateDescription eventCrate()
{
    using namespace hvsim::build;
    hvsim::Board board;
    board.model = "A1536";
    board.parameters = {numeric("Temp", hvsim::modeRO, 30, 0, 100, 4, 0)};
    for (int c = 0; c < 2; ++c) {
        board.channels.push_back({
            numeric("V0Set", hvsim::modeRW, 10.0 * c, 0, 3000, 2, 0),
            numeric("VMon", hvsim::modeRO, 0, 0, 3000, 2, 0),
            ofType("Status", hvsim::typeChStatus, hvsim::modeRO, 0),
            onOff("Pw", hvsim::modeRW, 0),
        });
    }
    hvsim::CrateDescription crate;
    crate.slots = {board};
    crate.properties = {numberProperty("Temp", hvsim::propReal, hvsim::modeRO, 21.5)};
    return crate;
}

testMonitor *watch(const std::string &record)
{
    return testMonitorCreate((prefix + record).c_str(), DBE_VALUE | DBE_ALARM, 0);
}

// The crate's batch of its changes is sent at once.
void crateSends(testMonitor *monitor)
{
    hvsim::sendEventsNow();
    testMonitorWait(monitor);
    testSyncCallback();
}

template <typename Done> bool eventually(Done &&done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

long longOf(const std::string &record)
{
    long value = 0;
    DBADDR address;
    if (dbNameToAddr((prefix + record).c_str(), &address) == 0) {
        (void)dbGetField(&address, DBR_LONG, &value, nullptr, nullptr, nullptr);
    }
    return value;
}

constexpr int inputPoints = 7;
void testInputs(const std::string &port)
{
    testdbGetFieldEqual((prefix + "S00:C01:VMON:Rd.SCAN").c_str(), DBF_STRING, "I/O Intr");
    testMonitor *vmon = watch("S00:C01:VMON:Rd");
    testMonitor *rampUp = watch("S00:C01:STATUS_RU:Rd");
    testMonitor *temp = watch("C:TEMP:Rd");
    hvsim::clearCalls();
    hvsim::setChannelValue(0, 1, "VMon", 42.5);
    hvsim::setChannelValue(0, 1, "Status", 2);
    hvsim::setProperty(hvsim::build::numberProperty("Temp", hvsim::propReal, hvsim::modeRO, 23));
    crateSends(vmon);
    testMonitorWait(rampUp);
    testMonitorWait(temp);
    testSyncCallback();
    testdbGetFieldEqual((prefix + "S00:C01:VMON:Rd").c_str(), DBF_DOUBLE, 42.5);
    testdbGetFieldEqual((prefix + "S00:C01:STATUS_RU:Rd").c_str(), DBF_LONG, 1);
    testdbGetFieldEqual((prefix + "C:TEMP:Rd").c_str(), DBF_DOUBLE, 23.0);
    // The batch's status word is counted in the summaries it belongs to.
    testdbGetFieldEqual((prefix + "SUM:S00:RAMPING:Rd").c_str(), DBF_LONG, 1);
    testdbGetFieldEqual((prefix + "SUM:RAMPING:Rd").c_str(), DBF_LONG, 1);
    size_t reads = 0;
    for (const hvsim::Call &call : hvsim::calls()) {
        reads += call.function.rfind("CAENHV_Get", 0) == 0 ? 1 : 0;
    }
    testOk(reads == 0, "the events came without a read of the crate (%zu reads)", reads);
    (void)port;
    testMonitorDestroy(vmon);
    testMonitorDestroy(rampUp);
    testMonitorDestroy(temp);
}

// A change at the crate reaches the output's readback; a client's write goes
// to the crate at once and stays, its echo changing nothing.
constexpr int outputPoints = 4;
void testOutputs()
{
    testMonitor *setpoint = watch("S00:C00:V0SET:St");
    hvsim::setChannelValue(0, 0, "V0Set", 250);
    crateSends(setpoint);
    testdbGetFieldEqual((prefix + "S00:C00:V0SET:St").c_str(), DBF_DOUBLE, 250.0);
    testdbPutFieldOk((prefix + "S00:C00:V0SET:St").c_str(), DBF_DOUBLE, 300.0);
    testOk(eventually([] { return hvsim::channelValue(0, 0, "V0Set") == 300; }),
           "the write reached the crate");
    hvsim::sendEventsNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    testSyncCallback();
    testdbGetFieldEqual((prefix + "S00:C00:V0SET:St").c_str(), DBF_DOUBLE, 300.0);
    testMonitorDestroy(setpoint);
}

constexpr int healthPoints = 3;
void testHealth()
{
    testdbGetFieldEqual((prefix + "DRV:EVENTS:Rd.SCAN").c_str(), DBF_STRING, "I/O Intr");
    testOk(longOf("DRV:EVENTS:Rd") > 0, "events received: %ld", longOf("DRV:EVENTS:Rd"));
    testdbGetFieldEqual((prefix + "DRV:EVENTS_SKIPPED:Rd").c_str(), DBF_LONG, 0);
}

// While the link is cut every event-fed record is in alarm; the new session
// reads the crate, and the change of the cut reaches the record.
constexpr int cutPoints = 5;
void testCut()
{
    testMonitor *vmon = watch("S00:C01:VMON:Rd");
    hvsim::setReachable(false);
    testMonitorWait(vmon);
    testSyncCallback();
    testdbGetFieldEqual((prefix + "S00:C01:VMON:Rd.SEVR").c_str(), DBF_STRING, "INVALID");
    testdbGetFieldEqual((prefix + "C:TEMP:Rd.SEVR").c_str(), DBF_STRING, "INVALID");
    hvsim::setChannelValue(0, 1, "VMon", 77);
    hvsim::setReachable(true);
    testOk(eventually([] { return longOf("DRV:CONNECTED:Rd") == 1; }), "the link is back");
    testMonitorWait(vmon);
    testSyncCallback();
    testdbGetFieldEqual((prefix + "S00:C01:VMON:Rd").c_str(), DBF_DOUBLE, 77.0);
    testdbGetFieldEqual((prefix + "S00:C01:VMON:Rd.SEVR").c_str(), DBF_STRING, "NO_ALARM");
    testMonitorDestroy(vmon);
}

}  // namespace

MAIN(eventModeTest)
{
    testPlan(bootIocPoints + inputPoints + outputPoints + healthPoints + cutPoints);
    const std::string port = processPortName("EM");
    hvsim::setEventPeriod(std::chrono::hours(1));
    MorvaneSetEventPorts(20300, 20399);
    bootIoc(eventCrate(), prefix, port, "127.0.0.1");
    MorvaneSetEventPorts(0, 0);
    testInputs(port);
    testOutputs();
    testHealth();
    testCut();
    shutDownIoc(port);
    return testDone();
}
