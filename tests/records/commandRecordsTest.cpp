// commandRecordsTest.cpp - crate commands and a read-only port as their
// records show them, in an in-process IOC with two ports on one simulated
// crate: a put of 1 to CMD:KILL:St switches every channel off and the
// record returns to 0, a refused command leaves it at 0 in WRITE/INVALID,
// a put of 0 sends nothing; and the output records of a database of one's
// own, bound to a read-only port, get WRITE/INVALID for every put while no
// call that writes reaches the crate.
#include <cstdio>
#include <string>

#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <epicsThread.h>
#include <epicsTime.h>
#include <epicsUnitTest.h>
#include <testMain.h>

#include "drvMorvane.h"
#include "hvsim/Simulator.h"
#include "portSwitches.h"
#include "recordAccess.h"
#include "testIoc.h"

using namespace recordstest;

namespace {

const std::string prefix = "CR:";
const std::string ownPrefix = "OWN:";

// One board of three channels, all on, without the live model.
hvsim::CrateDescription commandCrate()
{
    using namespace hvsim::build;
    hvsim::CrateDescription crate;
    crate.properties = {textProperty("Name", hvsim::modeRW, "crate-one"),
                        numberProperty("HVClkConf", hvsim::propUInt32, hvsim::modeRW, 7)};
    hvsim::Board board;
    board.model = "A1536";
    board.parameters = {onOff("ClkEn", hvsim::modeRW, 0, "Enabled", "Disabled")};
    for (int ch = 0; ch < 3; ++ch) {
        board.channels.push_back({numeric("V0Set", hvsim::modeRW, 100, 0, 3000, 2, 0),
                                  ofType("Status", hvsim::typeChStatus, hvsim::modeRO, 1),
                                  onOff("Pw", hvsim::modeRW, 1),
                                  ofType("ChToGroup", hvsim::typeBinary, hvsim::modeRW, 2)});
    }
    crate.slots = {board};
    return crate;
}

int callsOf(const std::string &function)
{
    int count = 0;
    for (const hvsim::Call &call : hvsim::calls()) {
        count += call.function == function ? 1 : 0;
    }
    return count;
}

int writeCalls()
{
    int count = 0;
    for (const hvsim::Call &call : hvsim::calls()) {
        count += call.function.rfind("CAENHV_Set", 0) == 0 || call.function == "CAENHV_ExecComm";
    }
    return count;
}

// The record's VAL as a number, after its callbacks have had their time
// (at most 5 s): the command's record is called back after its put ends.
void testValueBecomes(const std::string &record, epicsInt32 expected)
{
    epicsInt32 value = -1;
    const epicsTime until = epicsTime::getCurrent() + 5.0;
    DBADDR address;
    while (dbNameToAddr(record.c_str(), &address) == 0) {
        long options = 0, count = 1;
        dbScanLock(address.precord);
        (void)dbGetField(&address, DBR_LONG, &value, &options, &count, nullptr);
        dbScanUnlock(address.precord);
        if (value == expected || epicsTime::getCurrent() > until) {
            break;
        }
        epicsThreadSleep(0.01);
    }
    testOk(value == expected, "%s returns to %d (is %d)", record.c_str(), expected, value);
}

constexpr int killPoints = 5;
void testKill()
{
    testDiag("Kill: every channel off, the record back to Idle without an alarm");
    hvsim::clearCalls();
    testPutDone(prefix + "CMD:KILL:St", "1");
    testValueBecomes(prefix + "CMD:KILL:St", 0);
    testAlarm(prefix + "CMD:KILL:St", "NO_ALARM", "NO_ALARM");
    testOk(callsOf("CAENHV_ExecComm") == 1, "one CAENHV_ExecComm");
    bool allOff = true;
    for (int ch = 0; ch < 3; ++ch) {
        allOff = allOff && hvsim::channelValue(0, ch, "Pw") == 0;
    }
    testOk(allOff, "every channel of the crate is off");
}

constexpr int refusedPoints = 6;
void testRefusedCommand()
{
    testDiag("a command the crate refuses: back to 0, in WRITE/INVALID; 0 clears it");
    hvsim::Fault fault;
    fault.call = "CAENHV_ExecComm";
    fault.result = hvsim::resultNotYetImplemented;
    hvsim::addFault(fault);
    testPutDone(prefix + "CMD:CLEARALARM:St", "1");
    testValueBecomes(prefix + "CMD:CLEARALARM:St", 0);
    testAlarm(prefix + "CMD:CLEARALARM:St", "WRITE", "INVALID");
    hvsim::clearFaults();
    hvsim::clearCalls();
    testPutDone(prefix + "CMD:CLEARALARM:St", "0");
    testValueBecomes(prefix + "CMD:CLEARALARM:St", 0);
    testAlarm(prefix + "CMD:CLEARALARM:St", "NO_ALARM", "NO_ALARM");
}

// Outputs of one's own database on the read-only port, one per interface.
struct OwnOutput {
    const char *type;
    const char *name;
    const char *param;
    const char *value;
};
const OwnOutput ownOutputs[] = {
    {"ao", "V0SET", "S00_C00_V0SET", "5"},
    {"bo", "PW", "S00_C01_PW", "0"},
    {"bo", "CLKEN", "S00_CLKEN", "1"},
    {"longout", "CHTOGROUP", "S00_C02_CHTOGROUP", "3"},
    {"longout", "HVCLKCONF", "C_HVCLKCONF", "9"},
    {"stringout", "NAME", "C_NAME", "renamed"},
};

void loadOwnOutputs(const std::string &port)
{
    for (const OwnOutput &output : ownOutputs) {
        const std::string macros =
            "P=" + ownPrefix + ",R=" + output.name + ",PORT=" + port + ",PARAM=" + output.param;
        dbLoadRecords((std::string(output.type) + ".template").c_str(), macros.c_str());
    }
}

constexpr int readOnlyPoints = 2 * static_cast<int>(std::size(ownOutputs)) * 2 + 3;
void testReadOnlyPort()
{
    testDiag("a read-only port: every put of an output of one's own is refused");
    hvsim::clearCalls();
    for (const OwnOutput &output : ownOutputs) {
        const std::string record = ownPrefix + output.name;
        testPutDone(record, output.value);
        testAlarm(record, "WRITE", "INVALID");
        testdbPutFieldOk((record + ".PROC").c_str(), DBF_LONG, 1);
        testAlarm(record, "WRITE", "INVALID");
    }
    testOk(writeCalls() == 0, "no call that writes reached the crate (%d)", writeCalls());
    testOk(hvsim::property("Name").text == "crate-one", "the crate's name is as it was");
    testOk(hvsim::channelValue(0, 0, "V0Set") == 100, "V0Set of channel 0 is as it was");
}

}  // namespace

MAIN(commandRecordsTest)
{
    testPlan(configureIocPoints + 3 + killPoints + refusedPoints + readOnlyPoints);
    const std::string port = processPortName("CRCMD");
    const std::string readOnlyPort = processPortName("CRRO");
    MorvaneSetCrateCommands("1");
    configureIoc(commandCrate(), prefix, port);
    MorvaneSetCrateCommands("0");
    // The second port logs in to the same crate, read-only.
    MorvaneSetReadOnly("1");
    MorvaneSetEpicsPrefix("CRO:");
    MorvaneConfig(readOnlyPort.c_str(), 2, const_cast<char *>("10.0.0.1"), "admin", "admin");
    MorvaneSetReadOnly("0");
    testRecordExists("CRO:S00:C00:V0SET:Rd", true);
    testRecordExists("CRO:S00:C00:V0SET:St", false);
    loadOwnOutputs(readOnlyPort);
    testIocInitOk();
    testRecordExists(prefix + "CMD:KILL:St", true);

    testReadOnlyPort();
    testKill();
    testRefusedCommand();

    shutDownIoc(port);
    std::remove(("/tmp/Morvane_" + readOnlyPort + "_crateInfo.txt").c_str());
    return testDone();
}
