// channelNamesTest.cpp - the channels' names in an in-process IOC: their
// records start with the crate's names, a name written to NAME:St reaches
// the crate and NAME:Rd at once, one the crate cannot keep gets a WRITE
// alarm, and the reads every 10 s (on the manual driver clock) bring a name
// changed at the crate and the alarm of a read the crate refuses.
#include <chrono>
#include <cstring>
#include <string>

#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <epicsThread.h>
#include <epicsUnitTest.h>
#include <testMain.h>

#include "portSwitches.h"
#include "driverClock.h"
#include "hvsim/Simulator.h"
#include "recordAccess.h"
#include "testIoc.h"

using namespace recordstest;

namespace {

const std::string prefix = "CN:";
const std::string rd0 = prefix + "S00:C00:NAME:Rd";
const std::string st0 = prefix + "S00:C00:NAME:St";
const std::string rd1 = prefix + "S00:C01:NAME:Rd";

hvsim::CrateDescription namesCrate()
{
    using namespace hvsim::build;
    hvsim::Board board;
    board.model = "A1536";
    board.channels = {{numeric("V0Set", hvsim::modeRW, 100, 0, 3000, 2, 0)},
                      {numeric("V0Set", hvsim::modeRW, 200, 0, 3000, 2, 0)}};
    board.names = {"PMT_00"};
    hvsim::CrateDescription crate;
    crate.slots = {board};
    return crate;
}

std::string valueOf(const std::string &pv)
{
    DBADDR address;
    char value[MAX_STRING_SIZE] = {};
    if (dbNameToAddr(pv.c_str(), &address) != 0 ||
        dbGetField(&address, DBR_STRING, value, nullptr, nullptr, nullptr) != 0) {
        return "(no value)";
    }
    return value;
}

// The record's value is text within 5 s (its callbacks come on asyn's and
// base's threads).  One test point.
void testValueWithin(const std::string &pv, const std::string &text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (valueOf(pv) != text && std::chrono::steady_clock::now() < deadline) {
        epicsThreadSleep(0.01);
    }
    testOk(valueOf(pv) == text, "%s shows '%s' (it shows '%s')", pv.c_str(), text.c_str(),
           valueOf(pv).c_str());
}

// The names' reader, on the manual clock, reads once more.
void nextRead()
{
    driverClock().advance(10.1);
}

constexpr int startPoints = 6;
void testStart()
{
    testDiag("the records start with the crate's names");
    testRecordExists(rd0, true);
    testRecordExists(st0, true);
    testValueWithin(rd0, "PMT_00");
    testValueWithin(rd1, "CHANNEL01");
    testdbGetFieldEqual(st0.c_str(), DBR_STRING, "PMT_00");
    testAlarmWithin(rd0, "NO_ALARM", "NO_ALARM", 5);
}

constexpr int writePoints = 3 * 4 + 6;
void testWrites()
{
    testDiag("names written to NAME:St");
    for (const char *name : {"PMT_12", "ABCDEFGHIJK", "A B-C.D/E"}) {
        testPutDone(st0, name);
        testAlarm(st0, "NO_ALARM", "NO_ALARM");
        testOk(hvsim::channelName(0, 0) == name, "the crate keeps '%s'", name);
        testValueWithin(rd0, name);
    }
    testDiag("a name of 12 characters is refused before it is sent");
    testPutDone(st0, "ABCDEFGHIJKL");
    testAlarm(st0, "WRITE", "INVALID");
    testOk(hvsim::channelName(0, 0) == "A B-C.D/E", "the crate keeps its name");
    testValueWithin(rd0, "A B-C.D/E");
    testPutDone(st0, "OK_AGAIN");
    testAlarm(st0, "NO_ALARM", "NO_ALARM");
}

constexpr int readPoints = 5;
void testReads()
{
    testDiag("a name changed at the crate, a read the crate refuses");
    hvsim::setChannelName(0, 1, "AT_CRATE");
    nextRead();
    testValueWithin(rd1, "AT_CRATE");
    testValueWithin(prefix + "S00:C01:NAME:St", "AT_CRATE");

    hvsim::Fault fault;
    fault.call = "CAENHV_GetChName";
    fault.result = hvsim::resultReadError;
    fault.error = "Read error";
    hvsim::addFault(fault);
    nextRead();
    testAlarmWithin(rd1, "READ", "INVALID", 5);
    hvsim::clearFaults();
    nextRead();
    testAlarmWithin(rd1, "NO_ALARM", "NO_ALARM", 5);
    testValueWithin(rd1, "AT_CRATE");
}

}  // namespace

MAIN(channelNamesTest)
{
    testPlan(bootIocPoints + startPoints + writePoints + readPoints);
    driverClock().useManual();
    MorvaneSetChannelNames("1");
    const std::string port = processPortName("CN");
    bootIoc(namesCrate(), prefix, port);
    MorvaneSetChannelNames("0");
    testStart();
    testWrites();
    testReads();
    shutDownIoc(port);
    driverClock().useReal();
    return testDone();
}
