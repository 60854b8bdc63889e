// recordAlarmsTest.cpp - crate failures as the records show them, in an
// in-process IOC: a read the crate refuses raises READ/INVALID, a write it
// refuses WRITE/INVALID, an unreachable crate both; the next good answer
// clears the alarm.  The input records also scan every second on the IOC's
// own threads: a fault here lasts until cleared, or acts on an output record
// (Passive), so that every check holds whenever those scans run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#define USE_TYPED_RSET
#include <asynDriver.h>
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <epicsUnitTest.h>
#include <testMain.h>

#include "hvsim/Simulator.h"
#include "recordAccess.h"
#include "testIoc.h"

using namespace recordstest;

namespace {

const std::string prefix = "RA:";

hvsim::CrateDescription alarmsCrate()
{
    using namespace hvsim::build;
    hvsim::CrateDescription crate;
    crate.properties = {
        textProperty("Name", hvsim::modeRW, "crate-one"),
        numberProperty("HVClkConf", hvsim::propUInt32, hvsim::modeRW, 7),
        numberProperty("TempAlarm", hvsim::propReal, hvsim::modeRW, 50),
    };
    hvsim::Board board;
    board.model = "A1536";
    board.parameters = {
        ofType("BdStatus", hvsim::typeBdStatus, hvsim::modeRO, 1),
        numeric("HVMax", hvsim::modeRO, 3400, 0, 3500, 2, 0),
        onOff("ClkEn", hvsim::modeRW, 0, "Enabled", "Disabled"),
    };
    board.channels = {{
        numeric("V0Set", hvsim::modeRW, 100, 0, 3000, 2, 0),
        numeric("VMon", hvsim::modeRO, 99.5, 0, 3000, 2, 0),
        ofType("Status", hvsim::typeChStatus, hvsim::modeRO, 1),
        onOff("Pw", hvsim::modeRW, 1),
        ofType("ChToGroup", hvsim::typeBinary, hvsim::modeRW, 2),
    }};
    crate.slots = {board};
    return crate;
}

// The port's trace lines, in a file of their own: asyn writes them on the
// port's thread, the test reads the file by name.
class PortTrace {
public:
    explicit PortTrace(const std::string &port)
    {
        char name[] = "/tmp/recordAlarmsTrace.XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        user_ = pasynManager->createAsynUser(nullptr, nullptr);
        pasynManager->connectDevice(user_, port.c_str(), 0);
        // asyn closes the file when the trace goes elsewhere.
        pasynTrace->setTraceFile(user_, fdopen(fd, "w"));
    }
    ~PortTrace()
    {
        pasynTrace->setTraceFile(user_, nullptr);
        pasynManager->disconnect(user_);
        pasynManager->freeAsynUser(user_);
        unlink(path_.c_str());
    }
    PortTrace(const PortTrace &) = delete;
    PortTrace &operator=(const PortTrace &) = delete;

    bool holds(const std::string &text) const
    {
        std::ifstream in(path_);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str().find(text) != std::string::npos;
    }

private:
    std::string path_;
    asynUser *user_ = nullptr;
};

hvsim::Fault fault(const std::string &call, const std::string &item, int result,
                   const std::string &error)
{
    hvsim::Fault f;
    f.call = call;
    f.result = result;
    f.error = error;
    if (call.find("SysProp") != std::string::npos) {
        f.property = item;
    } else {
        f.parameter = item;
    }
    return f;
}

struct RefusedRead {
    std::string record, call, item;
    double value;
};
const RefusedRead refusedReads[] = {
    {"S00:C00:VMON:Rd", "CAENHV_GetChParam", "VMon", 99.5},
    {"S00:C00:PW:Rd", "CAENHV_GetChParam", "Pw", 1},
    {"S00:C00:STATUS_ON:Rd", "CAENHV_GetChParam", "Status", 1},
    {"S00:C00:CHTOGROUP:Rd", "CAENHV_GetChParam", "ChToGroup", 2},
    {"S00:HVMAX:Rd", "CAENHV_GetBdParam", "HVMax", 3400},
    {"S00:CLKEN:Rd", "CAENHV_GetBdParam", "ClkEn", 0},
    {"S00:BDSTATUS_FCE:Rd", "CAENHV_GetBdParam", "BdStatus", 0},
    {"C:HVCLKCONF:Rd", "CAENHV_GetSysProp", "HVClkConf", 7},
    {"C:TEMPALARM:Rd", "CAENHV_GetSysProp", "TempAlarm", 50},
};

// Five per read of the table, seven of the name, two of the trace.
int refusedReadPoints()
{
    return 5 * static_cast<int>(std::size(refusedReads)) + 7 + 2;
}

void testRefusedReads(const PortTrace &trace)
{
    testDiag("reads the crate refuses");
    for (const RefusedRead &read : refusedReads) {
        const std::string record = prefix + read.record;
        hvsim::addFault(fault(read.call, read.item, hvsim::resultReadError, "Read error"));
        testProcessDone(record);
        testAlarm(record, "READ", "INVALID");
        hvsim::clearFaults();
        testProcessDone(record);
        testAlarm(record, "NO_ALARM", "NO_ALARM");
        testdbGetFieldEqual(record.c_str(), DBR_DOUBLE, read.value);
    }

    const std::string name = prefix + "C:NAME:Rd";
    hvsim::addFault(fault("CAENHV_GetSysProp", "Name", hvsim::resultReadError, "Read error"));
    testProcessDone(name);
    testAlarm(name, "READ", "INVALID");
    // The fault is the named item's only: another parameter of the channel
    // still reads.
    testProcessDone(prefix + "S00:C00:V0SET:Rd");
    testAlarm(prefix + "S00:C00:V0SET:Rd", "NO_ALARM", "NO_ALARM");
    hvsim::clearFaults();
    testProcessDone(name);
    testAlarm(name, "NO_ALARM", "NO_ALARM");
    testdbGetFieldEqual(name.c_str(), DBR_STRING, "crate-one");

    testOk(trace.holds("exception caught 'CAENHV_GetChParam failed: Read error'"),
           "the trace shows the crate's error of a refused read");
    testOk(trace.holds("parameter 'S00_C00_VMON' : Error while reading"),
           "the trace shows the failed read of S00_C00_VMON");
}

struct RefusedWrite {
    std::string output, value, call, item;
    std::function<double()> crate;
    double before, after;
};
const RefusedWrite refusedWrites[] = {
    {"S00:C00:V0SET:St", "260", "CAENHV_SetChParam", "V0Set",
     [] { return hvsim::channelValue(0, 0, "V0Set"); }, 100, 260},
    {"S00:C00:PW:St", "Off", "CAENHV_SetChParam", "Pw",
     [] { return hvsim::channelValue(0, 0, "Pw"); }, 1, 0},
    {"S00:C00:CHTOGROUP:St", "9", "CAENHV_SetChParam", "ChToGroup",
     [] { return hvsim::channelValue(0, 0, "ChToGroup"); }, 2, 9},
    {"S00:CLKEN:St", "Enabled", "CAENHV_SetBdParam", "ClkEn",
     [] { return hvsim::boardValue(0, "ClkEn"); }, 0, 1},
    {"C:HVCLKCONF:St", "8", "CAENHV_SetSysProp", "HVClkConf",
     [] { return hvsim::property("HVClkConf").number; }, 7, 8},
    {"C:TEMPALARM:St", "55.5", "CAENHV_SetSysProp", "TempAlarm",
     [] { return hvsim::property("TempAlarm").number; }, 50, 55.5},
    // A whole-board command: refused, no channel changes; taken, every one.
    {"S00:ALL:PW:St", "On", "CAENHV_SetChParam", "Pw",
     [] { return hvsim::channelValue(0, 0, "Pw"); }, 0, 1},
};

// Six per write of the table, six of the name.
int refusedWritePoints()
{
    return 6 * static_cast<int>(std::size(refusedWrites)) + 6;
}

void testRefusedWrites()
{
    testDiag("writes the crate refuses once");
    for (const RefusedWrite &write : refusedWrites) {
        const std::string output = prefix + write.output;
        hvsim::Fault refusal =
            fault(write.call, write.item, hvsim::resultWriteError, "Write error");
        refusal.times = 1;
        hvsim::addFault(refusal);
        testPutDone(output, write.value);
        testAlarm(output, "WRITE", "INVALID");
        testOk(write.crate() == write.before, "the crate kept %g", write.before);
        testPutDone(output, write.value);
        testAlarm(output, "NO_ALARM", "NO_ALARM");
        testOk(write.crate() == write.after, "the crate took %g", write.after);
    }

    hvsim::Fault refusal =
        fault("CAENHV_SetSysProp", "Name", hvsim::resultWriteError, "Write error");
    refusal.times = 1;
    hvsim::addFault(refusal);
    testPutDone(prefix + "C:NAME:St", "refused");
    testAlarm(prefix + "C:NAME:St", "WRITE", "INVALID");
    testOk(hvsim::property("Name").text == "crate-one", "the crate kept its name");
    testPutDone(prefix + "C:NAME:St", "accepted");
    testAlarm(prefix + "C:NAME:St", "NO_ALARM", "NO_ALARM");
    testOk(hvsim::property("Name").text == "accepted", "the crate took the name");
}

// The inputs watched while the crate cannot be reached.
const std::string cutInputs[] = {
    "S00:C00:VMON:Rd",      "S00:C00:PW:Rd", "S00:C00:STATUS_ON:Rd",
    "S00:C00:CHTOGROUP:Rd", "S00:HVMAX:Rd",  "C:NAME:Rd",
};

// Two per input (its alarm in the cut and after), sixteen more, and six of
// the whole-board output.
int unreachableCratePoints()
{
    return 2 * static_cast<int>(std::size(cutInputs)) + 16 + 6;
}

// The alarms come from the records' own one-second scans.  The first read
// that times out marks the link lost (READ INVALID); asyn then refuses every
// request of the port at once (COMM INVALID) until the port has logged in
// again by itself.  A write in the cut is never sent afterwards; a channel's
// output keeps its alarm, a whole-board one leaves it at the first answer of
// the crate.
void testUnreachableCrate(const PortTrace &trace)
{
    testDiag("an unreachable crate and its return");
    const double crateVoltage = hvsim::channelValue(0, 0, "V0Set");

    hvsim::setReachable(false);
    for (const std::string &input : cutInputs) {
        testAlarmWithin(prefix + input, "READ|COMM", "INVALID", 5);
    }
    testdbGetFieldEqual((prefix + "DRV:CONNECTED:Rd").c_str(), DBR_STRING, "Disconnected");
    testAlarm(prefix + "DRV:CONNECTED:Rd", "STATE", "MAJOR");
    testPutDone(prefix + "S00:C00:V0SET:St", "300");
    testAlarm(prefix + "S00:C00:V0SET:St", "COMM", "INVALID");
    const std::string allPower = prefix + "S00:ALL:PW:St";
    testdbGetFieldEqual(allPower.c_str(), DBR_STRING, "On");
    testPutDone(allPower, "Off");
    testAlarm(allPower, "COMM", "INVALID");
    // asyn's octet device support raises no alarm for a request its queue
    // refuses; what matters is that the text never reaches the crate.
    testPutDone(prefix + "C:NAME:St", "while away");
    testOk(trace.holds("failed: Time-out in server communication"),
           "the trace shows that the crate cannot be reached");

    hvsim::setReachable(true);
    for (const std::string &input : cutInputs) {
        testAlarmWithin(prefix + input, "NO_ALARM", "NO_ALARM", 10);
    }
    testdbGetFieldEqual((prefix + "DRV:CONNECTED:Rd").c_str(), DBR_STRING, "Connected");
    testdbGetFieldEqual((prefix + "DRV:RECONNECTS:Rd").c_str(), DBR_LONG, 1);
    testOk(hvsim::channelValue(0, 0, "V0Set") == crateVoltage,
           "the write of the cut was not sent once the crate was back");
    testOk(hvsim::property("Name").text != "while away", "nor the text written in the cut");
    testAlarm(prefix + "S00:C00:V0SET:St", "COMM", "INVALID");
    // A whole-board output shows again what the board last took through it.
    testAlarmWithin(allPower, "NO_ALARM", "NO_ALARM", 5);
    testdbGetFieldEqual(allPower.c_str(), DBR_STRING, "On");
    testOk(hvsim::channelValue(0, 0, "Pw") == 1, "the board's Off of the cut was not sent");
    testdbGetFieldEqual((prefix + "S00:C00:VMON:Rd").c_str(), DBR_DOUBLE, 99.5);
    testdbGetFieldEqual((prefix + "C:NAME:Rd").c_str(), DBR_STRING, "accepted");
    testPutDone(prefix + "S00:C00:V0SET:St", "300");
    testAlarm(prefix + "S00:C00:V0SET:St", "NO_ALARM", "NO_ALARM");
    testOk(hvsim::channelValue(0, 0, "V0Set") == 300, "the crate took 300 V once back");
}

}  // namespace

MAIN(recordAlarmsTest)
{
    testPlan(bootIocPoints + refusedReadPoints() + refusedWritePoints() + unreachableCratePoints());
    const std::string port = processPortName("RA");
    bootIoc(alarmsCrate(), prefix, port);
    {
        const PortTrace trace(port);
        testRefusedReads(trace);
        testRefusedWrites();
        testUnreachableCrate(trace);
    }
    shutDownIoc(port);
    return testDone();
}
