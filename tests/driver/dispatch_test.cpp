// dispatch_test.cpp - reads and writes through asyn's clients, as records
// make them: conversions, masks, buffer rules, trace lines and crate errors.
#include <cstring>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynPortClient.h>
#include <asynPortDriver.h>
#include <asynStandin.h>

#include "driver_support.h"

using namespace drivertest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

class Dispatch : public testing::Test {
protected:
    void SetUp() override
    {
        registerSupport();
        // Served before configure(), because configuring the port logs in to the crate and needs
        // one that answers.
        hvsim::useCrate(smallCrate());
        // asyn keeps every port until the process ends, so a name used by an earlier test could
        // not be configured again.
        port = uniquePort("io");
        const Console console = configure(port);
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on with a
        // half configured port or a null driver.
        ASSERT_THAT(console.err, IsEmpty());
        driver = driverOf(port);
        ASSERT_NE(driver, nullptr);
        // Configuring the port makes wrapper calls too; left in the log, they would break the
        // tests that expect no calls at all.
        hvsim::clearCalls();
    }

    void traceMask(int mask) { asynSetTraceMask(port.c_str(), 0, mask); }

    // What every trace line of a request starts with.
    std::string prefix(const std::string &method, int function, const std::string &param) const
    {
        // Whole lines are compared, so this must match the driver's text to the character, odd
        // spacing included. The function number is the parameter's index, the reason of the asyn
        // request: reason -3 without a name gives "Function number '-3', parameter '' : ".
        return "Driver 'Morvane', Port '" + port + "', Method '" + method + "', Function number '" +
               std::to_string(function) + "', parameter '" + param + "' : ";
    }

    // An unknown name records a failure but does not stop the test.
    int indexOf(const std::string &param) const
    {
        int index = -1;
        EXPECT_EQ(driver->findParam(param.c_str(), &index), asynSuccess) << param;
        return index;
    }

    // Names of the wrapper calls made since the last clearCalls().
    static std::vector<std::string> wrapperCalls()
    {
        // Names come in the order of the calls, without arguments. An empty list shows that a
        // request was settled without asking the crate.
        std::vector<std::string> names;
        for (const hvsim::Call &call : hvsim::calls()) {
            names.push_back(call.function);
        }
        return names;
    }

    std::string port;
    Morvane *driver = nullptr;
};

// Makes one wrapper call fail for one item. System properties and board or channel parameters are
// matched by different fields, and the call's name decides which is filled: "CAENHV_GetSysProp"
// with "HvPwSM" sets property, "CAENHV_SetChParam" with "V0Set" sets parameter.
void addFault(const std::string &call, const std::string &name, const std::string &error)
{
    hvsim::Fault fault;
    fault.call = call;
    if (call.find("SysProp") != std::string::npos) {
        fault.property = name;
    } else {
        fault.parameter = name;
    }
    fault.error = error;
    hvsim::addFault(fault);
}

TEST_F(Dispatch, Int32ReadsAndWritesIntegerPropertiesAndBinaryParameters)
{
    epicsInt32 value = -99;
    EXPECT_EQ(asynInt32Client(port.c_str(), 0, "C_HVPWSM").read(&value), asynSuccess);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(asynInt32Client(port.c_str(), 0, "S00_C01_CHTOGROUP").read(&value), asynSuccess);
    EXPECT_EQ(value, 1);

    EXPECT_EQ(asynInt32Client(port.c_str(), 0, "C_HVCLKCONF").write(7), asynSuccess);
    EXPECT_EQ(hvsim::property("HVClkConf").number, 7);
    EXPECT_EQ(asynInt32Client(port.c_str(), 0, "S00_C01_CHTOGROUP").write(-5), asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 1, "ChToGroup"), -5);

    // An unsigned 32-bit property keeps its bits.
    hvsim::Property clock = hvsim::property("HVClkConf");
    clock.number = 4294967295.0;
    hvsim::setProperty(clock);
    EXPECT_EQ(asynInt32Client(port.c_str(), 0, "C_HVCLKCONF").read(&value), asynSuccess);
    EXPECT_EQ(value, -1);
}

TEST_F(Dispatch, WriteOnlyReadsZeroAndReadOnlyIgnoresWritesWithoutCrateCall)
{
    epicsInt32 value = -99;
    EXPECT_EQ(asynInt32Client(port.c_str(), 0, "C_CLEARALARM").read(&value), asynSuccess);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(asynInt32Client(port.c_str(), 0, "C_HVPWSM").write(9), asynSuccess);
    EXPECT_EQ(asynFloat64Client(port.c_str(), 0, "S00_C00_IMON").write(2.5), asynSuccess);
    size_t nActual = 0;
    EXPECT_EQ(asynOctetClient(port.c_str(), 0, "C_SWRELEASE").write("2.0", 3, &nActual),
              asynSuccess);
    EXPECT_THAT(wrapperCalls(), IsEmpty());
    EXPECT_EQ(hvsim::property("HvPwSM").number, 3);
    EXPECT_EQ(hvsim::property("SwRelease").text, "1.8.3");
}

TEST_F(Dispatch, UInt32DigitalReadAppliesTheMaskAndWriteSendsTheWholeValue)
{
    asynUInt32DigitalClient status(port.c_str(), 0, "S00_C00_STATUS");  // value 5
    const struct {
        epicsUInt32 mask, expected;
    } reads[] = {{1, 1}, {4, 4}, {2, 0}, {0xFFFFFFFF, 5}, {0, 0}};
    for (const auto &r : reads) {
        epicsUInt32 value = 77;
        EXPECT_EQ(status.read(&value, r.mask), asynSuccess);
        EXPECT_EQ(value, r.expected) << "mask " << r.mask;
    }

    asynUInt32DigitalClient pw(port.c_str(), 0, "S00_C00_PW");
    EXPECT_EQ(pw.write(0, 1), asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 0);
    EXPECT_EQ(pw.write(1, 1), asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 1);
    asynUInt32DigitalClient word(port.c_str(), 0, "S00_CHSTAT");
    EXPECT_EQ(word.write(6, 2), asynSuccess);
    EXPECT_EQ(hvsim::boardValue(0, "ChStat"), 6);

    asynUInt32DigitalClient clock(port.c_str(), 0, "S00_CLKEN");
    EXPECT_EQ(clock.write(1, 1), asynSuccess);
    EXPECT_EQ(hvsim::boardValue(0, "ClkEn"), 1);

    hvsim::setBoardValue(0, "BdStatus", 33);
    hvsim::setBoardValue(0, "ChStat", 0x801);
    epicsUInt32 value = 0;
    EXPECT_EQ(asynUInt32DigitalClient(port.c_str(), 0, "S00_BDSTATUS").read(&value, 32),
              asynSuccess);
    EXPECT_EQ(value, 32u);
    EXPECT_EQ(asynUInt32DigitalClient(port.c_str(), 0, "S00_CHSTAT").read(&value, 0x800),
              asynSuccess);
    EXPECT_EQ(value, 0x800u);
}

TEST_F(Dispatch, Float64GoesToTheCrateAsFloat)
{
    asynFloat64Client v0set(port.c_str(), 0, "S00_C01_V0SET");
    epicsFloat64 value = 0;
    EXPECT_EQ(v0set.read(&value), asynSuccess);
    EXPECT_EQ(value, 101.0);

    EXPECT_EQ(v0set.write(1.5), asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 1, "V0Set"), 1.5);
    EXPECT_EQ(v0set.write(0.1), asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 1, "V0Set"), static_cast<double>(0.1f));

    hvsim::setChannelValue(0, 1, "V0Set", 0.1);
    EXPECT_EQ(v0set.read(&value), asynSuccess);
    EXPECT_EQ(value, static_cast<double>(0.1f)) << "widened exactly";

    EXPECT_EQ(asynFloat64Client(port.c_str(), 0, "S00_HVMAX").read(&value), asynSuccess);
    EXPECT_EQ(value, 3400.0);
    EXPECT_EQ(asynFloat64Client(port.c_str(), 0, "C_TEMP").read(&value), asynSuccess);
    EXPECT_EQ(value, 34.5);
    EXPECT_EQ(asynFloat64Client(port.c_str(), 0, "C_TEMPALARM").write(60.25), asynSuccess);
    EXPECT_EQ(hvsim::property("TempAlarm").number, 60.25);
}

TEST_F(Dispatch, OctetReadFitsTheTextAndItsNulIntoTheBuffer)
{
    asynOctetClient name(port.c_str(), 0, "C_NAME");  // "crate one"
    const struct {
        size_t maxChars;
        const char *text;
        size_t nActual;
    } cases[] = {{64, "crate one", 10},
                 {10, "crate one", 10},
                 {9, "crate on", 9},
                 {4, "cra", 4},
                 {1, "", 1}};
    for (const auto &c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        size_t nActual = 0;
        int eom = 0;
        EXPECT_EQ(name.read(buffer, c.maxChars, &nActual, &eom), asynSuccess);
        EXPECT_STREQ(buffer, c.text) << "maxChars " << c.maxChars;
        EXPECT_EQ(nActual, c.nActual) << "maxChars " << c.maxChars;
        if (c.maxChars < sizeof buffer) {
            EXPECT_EQ(buffer[c.maxChars], '#') << "nothing written past maxChars";
        }
    }

    char untouched[4] = {'#', '#', '#', '#'};
    size_t nActual = 99;
    int eom = 0;
    EXPECT_EQ(name.read(untouched, 0, &nActual, &eom), asynSuccess);
    EXPECT_EQ(nActual, 0u);
    EXPECT_EQ(untouched[0], '#');
}

TEST_F(Dispatch, OctetWriteTakesAtMostMaxCharsAndStopsAtNul)
{
    asynOctetClient name(port.c_str(), 0, "C_NAME");
    size_t nActual = 0;
    EXPECT_EQ(name.write("abcdef", 3, &nActual), asynSuccess);
    EXPECT_EQ(nActual, 3u);
    EXPECT_EQ(hvsim::property("Name").text, "abc");

    const char withNul[] = {'x', 'y', '\0', 'z', 'w'};
    EXPECT_EQ(name.write(withNul, sizeof withNul, &nActual), asynSuccess);
    EXPECT_EQ(nActual, 2u);
    EXPECT_EQ(hvsim::property("Name").text, "xy");

    EXPECT_EQ(name.write("", 0, &nActual), asynSuccess);
    EXPECT_EQ(nActual, 0u);
    EXPECT_EQ(hvsim::property("Name").text, "");
}

// One request of every method, with the success and the error line it
// writes; the crate refuses when faulted.
struct TraceCase {
    const char *method;
    const char *param;
    const char *faultCall;  // wrapper call that fails for the error case
    const char *faultName;
    std::function<asynStatus(const char *port, const char *param)> request;
    const char *success;
    const char *error;  // after the exception line
};

const TraceCase traceCases[] = {
    {"readInt32", "C_HVPWSM", "CAENHV_GetSysProp", "HvPwSM",
     [](const char *port, const char *param) {
         epicsInt32 value = 0;
         return asynInt32Client(port, 0, param).read(&value);
     },
     "read '3'", "Error while reading, status '10'"},
    {"writeInt32", "S00_C00_CHTOGROUP", "CAENHV_SetChParam", "ChToGroup",
     [](const char *port, const char *param) { return asynInt32Client(port, 0, param).write(-7); },
     "set to '-7'", "Error while writting '-7', status '-1'"},
    {"readFloat64", "S00_C00_V0SET", "CAENHV_GetChParam", "V0Set",
     [](const char *port, const char *param) {
         epicsFloat64 value = 0;
         return asynFloat64Client(port, 0, param).read(&value);
     },
     "read '100.000000'", "Error while reading, status '10'"},
    {"writeFloat64", "S00_C00_V0SET", "CAENHV_SetChParam", "V0Set",
     [](const char *port, const char *param) {
         return asynFloat64Client(port, 0, param).write(1.5);
     },
     "set to '1.500000'", "Error while writting '1.500000', status '-1'"},
    {"readUInt32Digital", "S00_C00_STATUS", "CAENHV_GetChParam", "Status",
     [](const char *port, const char *param) {
         epicsUInt32 value = 0;
         return asynUInt32DigitalClient(port, 0, param).read(&value, 4);
     },
     "read '4', mask '4'", "Error while reading, mask '4', status '10'"},
    {"writeUInt32Digital", "S00_CHSTAT", "CAENHV_SetBdParam", "ChStat",
     [](const char *port, const char *param) {
         return asynUInt32DigitalClient(port, 0, param).write(6, 2);
     },
     "set to '6', mask '2'", "Error while writting '6', mask '2', status '-1'"},
    {"readOctet", "C_NAME", "CAENHV_GetSysProp", "Name",
     [](const char *port, const char *param) {
         char buffer[4];
         size_t nActual = 0;
         int eom = 0;
         return asynOctetClient(port, 0, param).read(buffer, sizeof buffer, &nActual, &eom);
     },
     "read 'cra', maxChars '4', nActual '4'", "Error while reading, maxChars '4', status '10'"},
    {"writeOctet", "C_NAME", "CAENHV_SetSysProp", "Name",
     [](const char *port, const char *param) {
         size_t nActual = 0;
         return asynOctetClient(port, 0, param).write("abcdef", 3, &nActual);
     },
     "set to 'abc', maxChars '3', nActual '3'",
     "Error while writting 'abc', maxChars '3', status '-1'"},
};

TEST_F(Dispatch, SuccessLinesUnderTheDriverMaskOnly)
{
    for (const int mask : {ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER, ASYN_TRACE_ERROR, 0}) {
        traceMask(mask);
        for (const TraceCase &c : traceCases) {
            SCOPED_TRACE(std::string(c.method) + " mask " + std::to_string(mask));
            TraceCapture trace;
            EXPECT_EQ(c.request(port.c_str(), c.param), asynSuccess);
            if (mask & ASYN_TRACEIO_DRIVER) {
                EXPECT_THAT(trace.lines(),
                            ElementsAre(prefix(c.method, indexOf(c.param), c.param) + c.success));
                EXPECT_THAT(trace.raw(), HasSubstr(" drvMorvane.cpp:")) << "source position";
            } else {
                EXPECT_THAT(trace.lines(), IsEmpty());
            }
        }
    }
}

// A crate error: the exception line, then the error line; the refused
// value never reaches the parameter library, and an unserved read fails.
TEST_F(Dispatch, CrateErrorsGiveTheExceptionLineThenTheErrorLine)
{
    for (const TraceCase &c : traceCases) {
        addFault(c.faultCall, c.faultName, std::string("No answer for ") + c.faultName);
    }
    for (const int mask : {ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER, ASYN_TRACE_ERROR, 0}) {
        traceMask(mask);
        for (const TraceCase &c : traceCases) {
            SCOPED_TRACE(std::string(c.method) + " mask " + std::to_string(mask));
            TraceCapture trace;
            EXPECT_EQ(c.request(port.c_str(), c.param), asynError);
            const std::string start = prefix(c.method, indexOf(c.param), c.param);
            if (mask & ASYN_TRACE_ERROR) {
                EXPECT_THAT(trace.lines(),
                            ElementsAre(start + "exception caught '" + c.faultCall +
                                            " failed: No answer for " + c.faultName + "'",
                                        start + c.error));
            } else {
                EXPECT_THAT(trace.lines(), IsEmpty());
            }
        }
    }

    const int function = indexOf("S00_C00_V0SET");
    double number = 0;
    EXPECT_NE(driver->getDoubleParam(function, &number), asynSuccess);
    epicsInt32 integer = 0;
    EXPECT_NE(driver->getIntegerParam(indexOf("S00_C00_CHTOGROUP"), &integer), asynSuccess);
    epicsUInt32 bits = 0;
    EXPECT_NE(driver->getUIntDigitalParam(indexOf("S00_CHSTAT"), &bits, 0xFFFFFFFF), asynSuccess);
    char text[8];
    EXPECT_NE(driver->getStringParam(indexOf("C_NAME"), sizeof text, text), asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), 100);
}

TEST_F(Dispatch, UnreachableCrateFailsEachRequestAndRecovers)
{
    asynFloat64Client vmon(port.c_str(), 0, "S00_C00_V0SET");
    hvsim::setReachable(false);
    epicsFloat64 value = 0;
    {
        TraceCapture trace;
        EXPECT_EQ(vmon.read(&value), asynError);
        ASSERT_EQ(trace.lines().size(), 2u);
        EXPECT_THAT(trace.lines()[0], HasSubstr("exception caught 'CAENHV_GetChParam failed: "));
    }
    hvsim::setReachable(true);
    EXPECT_EQ(vmon.read(&value), asynSuccess);
    EXPECT_EQ(value, 100.0);
}

// A request of an interface that the parameter's kind does not serve, or of
// an index no map holds, goes to the base class, and its error is shown.
TEST_F(Dispatch, RequestsNoObjectServesGoToTheBaseClass)
{
    const int function = indexOf("C_HVPWSM");
    TraceCapture trace;
    epicsFloat64 value = 0;
    EXPECT_EQ(asynFloat64Client(port.c_str(), 0, "C_HVPWSM").read(&value), asynError);
    EXPECT_EQ(asynUInt32DigitalClient(port.c_str(), 0, "S00_C00_V0SET").write(1, 1), asynError);
    EXPECT_THAT(
        trace.lines(),
        ElementsAre(prefix("readFloat64", function, "C_HVPWSM") + "Error while reading, status '" +
                        std::to_string(asynParamWrongType) + "'",
                    prefix("writeUInt32Digital", indexOf("S00_C00_V0SET"), "S00_C00_V0SET") +
                        "Error while writting '1', mask '1', status '" +
                        std::to_string(asynParamWrongType) + "'"));
}

// A request whose address is outside the port's three (-1 stands for 0),
// or whose index is no parameter, shows an empty parameter name; the
// address plays no part in finding the object.
TEST_F(Dispatch, BadAddressOrIndexShowsAnEmptyName)
{
    traceMask(ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    const int function = indexOf("C_HVPWSM");
    struct Case {
        int address;
        int reason;
        asynStatus status;
        std::string line;
    };
    const Case cases[] = {
        {7, function, asynSuccess, prefix("readInt32", function, "") + "read '3'"},
        {3, function, asynSuccess, prefix("readInt32", function, "") + "read '3'"},
        {-1, function, asynSuccess, prefix("readInt32", function, "C_HVPWSM") + "read '3'"},
        {0, 100000, asynError,
         prefix("readInt32", 100000, "") + "Error while reading, status '" +
             std::to_string(asynParamBadIndex) + "'"},
        {0, -3, asynError,
         prefix("readInt32", -3, "") + "Error while reading, status '" +
             std::to_string(asynParamBadIndex) + "'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("address " + std::to_string(c.address) + " reason " +
                     std::to_string(c.reason));
        asynUser *user = asynStandin::createAsynUser(port.c_str(), c.address);
        user->reason = c.reason;
        epicsInt32 value = 0;
        TraceCapture trace;
        driver->lock();
        EXPECT_EQ(driver->readInt32(user, &value), c.status);
        driver->unlock();
        // getAddress may say itself what is wrong with the address.
        std::vector<std::string> driverLines;
        for (const std::string &line : trace.lines()) {
            if (line.rfind("Driver '", 0) == 0) {
                driverLines.push_back(line);
            }
        }
        EXPECT_THAT(driverLines, ElementsAre(c.line));
        asynStandin::freeAsynUser(user);
    }
}

}  // namespace
