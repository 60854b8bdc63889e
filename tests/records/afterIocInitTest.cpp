// afterIocInitTest.cpp - an in-process IOC that runs: every MorvaneConfig
// line of the IOC shell is refused before anything happens, the IOC's own
// port serving on; float writes of output records that are no finite
// 32-bit floats never reach the crate.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#define USE_TYPED_RSET
#include <asynPortDriver.h>
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <epicsStdio.h>
#include <epicsUnitTest.h>
#include <iocsh.h>
#include <testMain.h>

#include "drvMorvane.h"
#include "hvsim/Simulator.h"
#include "recordAccess.h"
#include "testIoc.h"

using namespace recordstest;

namespace {

const std::string prefix = "AI:";

hvsim::CrateDescription afterInitCrate()
{
    using namespace hvsim::build;
    hvsim::CrateDescription crate;
    crate.properties = {numberProperty("TempAlarm", hvsim::propReal, hvsim::modeRW, 50)};
    hvsim::Board board;
    board.model = "A1536";
    board.parameters = {numeric("BdLimit", hvsim::modeRW, 10, 0, 0, 2, 0)};
    board.channels = {{numeric("V0Set", hvsim::modeRW, 100, 0, 3000, 2, 0)}};
    crate.slots = {board};
    return crate;
}

std::string readAll(FILE *file)
{
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

// One IOC shell line with this thread's standard output and error in
// files; returns what it wrote on standard error.
std::string shellErr(const std::string &line)
{
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    epicsSetThreadStdout(out);
    epicsSetThreadStderr(err);
    iocshCmd(line.c_str());
    epicsSetThreadStdout(nullptr);
    epicsSetThreadStderr(nullptr);
    std::string text = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return text;
}

bool configurationCalls()
{
    for (const hvsim::Call &call : hvsim::calls()) {
        if (call.function == "CAENHV_InitSystem" || call.function == "CAENHV_GetSysPropList" ||
            call.function == "CAENHV_GetCrateMap") {
            return true;
        }
    }
    return false;
}

std::string infoFile(const std::string &port)
{
    return "/tmp/Morvane_" + port + "_crateInfo.txt";
}

// A configuration after iocInit: the shell lines, the port name they give
// and why the port is refused.
struct ConfigurationLine {
    std::string line;
    std::string port;
    std::string reason;
};

std::vector<ConfigurationLine> configurationLines(const std::string &port)
{
    const std::string fresh = processPortName("AIFRESH");
    const std::string refused = "iocInit has run; configure every crate before iocInit";
    return {
        {"MorvaneConfig(" + fresh + ", 2, 10.0.0.1, admin, admin)", fresh, refused},
        {"MorvaneConfig(" + port + ", 2, 10.0.0.1, admin, admin)", port, refused},
        {"MorvaneConfig(" + fresh + ", 9, \"\", \"\", \"\")", fresh, refused},
        {"MorvaneSetPasswordFile(\"/nonexistent/password\")\nMorvaneConfig(" + fresh +
             ", 2, 10.0.0.1, admin, admin)\nMorvaneSetPasswordFile(\"\")",
         fresh, refused},
        {"MorvaneConfig(\"" + fresh + " x\", 2, 10.0.0.1, admin, admin)", fresh + " x",
         "a port name has no blanks and none of , ( ) \" ' \\ $"},
        {"MorvaneConfig", "", "The port name must be defined"},
    };
}

// Five per line, three more.
int configurationLinePoints(const std::string &port)
{
    return 5 * static_cast<int>(configurationLines(port).size()) + 3;
}

// After iocInit the records of a new port could not join the IOC: each
// line is refused before any asyn port exists, before any crate call and
// before any record is loaded, the port name checked first.  The IOC's own
// port goes on serving.
void testConfigurationLines(const std::string &port)
{
    testDiag("MorvaneConfig after iocInit");
    const std::string portFile = infoFile(port);
    FILE *before = std::fopen(portFile.c_str(), "r");
    const std::string portInfo = before != nullptr ? readAll(before) : "";
    if (before != nullptr) {
        std::fclose(before);
    }
    void *const ownDriver = findAsynPortDriver(port.c_str());
    MorvaneSetEpicsPrefix("AI2:");
    for (const ConfigurationLine &c : configurationLines(port)) {
        hvsim::clearCalls();
        std::string err;
        size_t start = 0;
        for (size_t end; (end = c.line.find('\n', start)) != std::string::npos; start = end + 1) {
            err += shellErr(c.line.substr(start, end - start));
        }
        err += shellErr(c.line.substr(start));
        const std::string expected =
            "MorvaneConfig: port '" + c.port + "' not configured: " + c.reason + "\n";
        std::string shown = c.line;
        for (char &ch : shown) {
            ch = ch == '\n' ? ';' : ch;
        }
        testOk(err == expected, "%s: one line, \"%s\"", shown.c_str(), c.reason.c_str());
        if (err != expected) {
            testDiag("standard error: %s", err.c_str());
        }
        const bool own = c.port == port;
        testOk(findAsynPortDriver(c.port.c_str()) == (own ? ownDriver : nullptr), "%s",
               own ? "the IOC's port is the one it was" : "no asyn port");
        testOk(!configurationCalls(), "no log-in, no discovery");
        testOk(own || access(infoFile(c.port).c_str(), F_OK) != 0, "no crate information file");
        testRecordExists("AI2:C:TEMPALARM:Rd", false);
    }
    FILE *after = std::fopen(portFile.c_str(), "r");
    testOk(after != nullptr && readAll(after) == portInfo,
           "the crate information file of %s is as it was", port.c_str());
    if (after != nullptr) {
        std::fclose(after);
    }
    testPutDone(prefix + "C:TEMPALARM:St", "52");
    testOk(hvsim::property("TempAlarm").number == 52, "port %s still serves", port.c_str());
}

// A float write of an output record, the crate's call that would carry it,
// whether it is sent and what the crate then holds.
struct FloatWrite {
    const char *output;
    const char *value;
    const char *setCall;
    std::function<double()> crate;
    bool sent;
    double after;
};

double tempAlarm()
{
    return hvsim::property("TempAlarm").number;
}

double bdLimit()
{
    return hvsim::boardValue(0, "BdLimit");
}

double v0Set()
{
    return hvsim::channelValue(0, 0, "V0Set");
}

const FloatWrite floatWrites[] = {
    {"C:TEMPALARM:St", "nan", "CAENHV_SetSysProp", tempAlarm, false, 52},
    {"C:TEMPALARM:St", "inf", "CAENHV_SetSysProp", tempAlarm, false, 52},
    {"C:TEMPALARM:St", "-inf", "CAENHV_SetSysProp", tempAlarm, false, 52},
    {"C:TEMPALARM:St", "1e39", "CAENHV_SetSysProp", tempAlarm, false, 52},
    {"C:TEMPALARM:St", "-3.5e38", "CAENHV_SetSysProp", tempAlarm, false, 52},
    {"C:TEMPALARM:St", "55.5", "CAENHV_SetSysProp", tempAlarm, true, 55.5},
    {"S00:BDLIMIT:St", "inf", "CAENHV_SetBdParam", bdLimit, false, 10},
    {"S00:BDLIMIT:St", "1e39", "CAENHV_SetBdParam", bdLimit, false, 10},
    {"S00:BDLIMIT:St", "nan", "CAENHV_SetBdParam", bdLimit, false, 10},
    {"S00:BDLIMIT:St", "20", "CAENHV_SetBdParam", bdLimit, true, 20},
    {"S00:C00:V0SET:St", "nan", "CAENHV_SetChParam", v0Set, false, 100},
    {"S00:C00:V0SET:St", "inf", "CAENHV_SetChParam", v0Set, true, 3000},
    {"S00:C00:V0SET:St", "-1e39", "CAENHV_SetChParam", v0Set, true, 0},
    {"S00:ALL:V0SET:St", "inf", "CAENHV_SetChParam", v0Set, false, 0},
    {"S00:ALL:V0SET:St", "-inf", "CAENHV_SetChParam", v0Set, false, 0},
    {"S00:ALL:V0SET:St", "1e39", "CAENHV_SetChParam", v0Set, false, 0},
    {"S00:ALL:V0SET:St", "3000.5", "CAENHV_SetChParam", v0Set, false, 0},
    {"S00:ALL:V0SET:St", "-1", "CAENHV_SetChParam", v0Set, false, 0},
    {"S00:ALL:V0SET:St", "nan", "CAENHV_SetChParam", v0Set, false, 0},
    {"S00:ALL:V0SET:St", "2500", "CAENHV_SetChParam", v0Set, true, 2500},
    {"S00:ALL:V0SET:St", "3000", "CAENHV_SetChParam", v0Set, true, 3000},
};

// Four per write: the put, the call, the crate's value, the alarm.
int nonFiniteWritePoints()
{
    return 4 * static_cast<int>(std::size(floatWrites));
}

// The crate keeps 32-bit floats: a value that is not one is refused by the
// driver, the record is in an INVALID alarm (UDF for NaN, which the record
// holds as undefined, else WRITE) and the crate sees no write.  Drive limits
// clamp first: an output with limits sends the limit instead.  A whole-board
// output has none: the port refuses whatever is outside the range of the
// board's channels, infinities included, alike.
void testNonFiniteWrites()
{
    testDiag("float writes that are no finite 32-bit floats");
    for (const FloatWrite &c : floatWrites) {
        const std::string output = prefix + c.output;
        hvsim::clearCalls();
        testPutDone(output, c.value);
        bool called = false;
        for (const hvsim::Call &call : hvsim::calls()) {
            called = called || call.function == c.setCall;
        }
        testOk(called == c.sent, "%s = %s: %s", output.c_str(), c.value,
               c.sent ? "the crate is written" : "no write reaches the crate");
        testOk(c.crate() == c.after, "the crate holds %g", c.after);
        if (c.sent) {
            testAlarm(output, "NO_ALARM", "NO_ALARM");
        } else {
            testAlarm(output, std::string(c.value) == "nan" ? "UDF" : "WRITE", "INVALID");
        }
    }
}

// The whole-board output shows the channels' range and clamps nothing; the
// channel's own output keeps its drive limits.
const struct LimitField {
    const char *field;
    double value;
} limitFields[] = {
    {"S00:ALL:V0SET:St.LOPR", 0}, {"S00:ALL:V0SET:St.HOPR", 3000},
    {"S00:ALL:V0SET:St.DRVL", 0}, {"S00:ALL:V0SET:St.DRVH", 0},
    {"S00:C00:V0SET:St.DRVL", 0}, {"S00:C00:V0SET:St.DRVH", 3000},
};

int wholeBoardLimitPoints()
{
    return static_cast<int>(std::size(limitFields));
}

void testWholeBoardLimits()
{
    testDiag("the limits of the whole-board V0Set");
    for (const LimitField &f : limitFields) {
        testdbGetFieldEqual((prefix + f.field).c_str(), DBR_DOUBLE, f.value);
    }
}

}  // namespace

MAIN(afterIocInitTest)
{
    const std::string port = processPortName("AI");
    testPlan(bootIocPoints + configurationLinePoints(port) + wholeBoardLimitPoints() +
             nonFiniteWritePoints());
    bootIoc(afterInitCrate(), prefix, port);
    testConfigurationLines(port);
    testWholeBoardLimits();
    testNonFiniteWrites();
    shutDownIoc(port);
    return testDone();
}
