// dispatchTest.cpp - reads and writes through asyn's clients on the port's
// thread, as records make them: conversions, masks, buffer rules, the trace
// lines asyn prints and crate errors.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynPortDriver.h>
#include <asynShellCommands.h>

#include "driverSupport.h"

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
        hvsim::useCrate(smallCrate());
        port = uniquePort("io");
        const Console console = configure(port);
        ASSERT_THAT(console.err, IsEmpty());
        driver = driverOf(port);
        ASSERT_NE(driver, nullptr);
        hvsim::clearCalls();
    }

    void traceMask(int mask, int address = 0) { asynSetTraceMask(port.c_str(), address, mask); }

    // What every trace line of a request starts with.
    std::string prefix(const std::string &method, int function, const std::string &param) const
    {
        return "Driver 'Morvane', Port '" + port + "', Method '" + method + "', Function number '" +
               std::to_string(function) + "', parameter '" + param + "' : ";
    }

    int indexOf(const std::string &param) const
    {
        int index = -1;
        EXPECT_EQ(driver->findParam(param.c_str(), &index), asynSuccess) << param;
        return index;
    }

    // Names of the wrapper calls made since the last clearCalls().
    static std::vector<std::string> wrapperCalls()
    {
        std::vector<std::string> names;
        for (const hvsim::Call &call : hvsim::calls()) {
            names.push_back(call.function);
        }
        return names;
    }

    std::string port;
    Morvane *driver = nullptr;
};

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

template <typename T> void expectRead(const Reply<T> &reply, T expected)
{
    EXPECT_EQ(reply.status, asynSuccess) << reply.error;
    EXPECT_EQ(reply.value, expected);
}

TEST_F(Dispatch, Int32ReadsAndWritesIntegerPropertiesAndBinaryParameters)
{
    expectRead(readInt32(port, "C_HVPWSM"), 3);
    expectRead(readInt32(port, "S00_C01_CHTOGROUP"), 1);

    EXPECT_EQ(writeInt32(port, "C_HVCLKCONF", 7).status, asynSuccess);
    EXPECT_EQ(hvsim::property("HVClkConf").number, 7);
    EXPECT_EQ(writeInt32(port, "S00_C01_CHTOGROUP", -5).status, asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 1, "ChToGroup"), -5);

    // An unsigned 32-bit property keeps its bits.
    hvsim::Property clock = hvsim::property("HVClkConf");
    clock.number = 4294967295.0;
    hvsim::setProperty(clock);
    expectRead(readInt32(port, "C_HVCLKCONF"), -1);
}

TEST_F(Dispatch, WriteOnlyReadsZeroAndReadOnlyIgnoresWritesWithoutCrateCall)
{
    expectRead(readInt32(port, "C_CLEARALARM"), 0);
    EXPECT_EQ(writeInt32(port, "C_HVPWSM", 9).status, asynSuccess);
    EXPECT_EQ(writeFloat64(port, "S00_C00_IMON", 2.5).status, asynSuccess);
    const Reply<size_t> octet = writeOctet(port, "C_SWRELEASE", "2.0", 3);
    EXPECT_EQ(octet.status, asynSuccess);
    EXPECT_EQ(octet.value, 3u);
    EXPECT_THAT(wrapperCalls(), IsEmpty());
    EXPECT_EQ(hvsim::property("HvPwSM").number, 3);
    EXPECT_EQ(hvsim::property("SwRelease").text, "1.8.3");
}

TEST_F(Dispatch, UInt32DigitalReadAppliesTheMaskAndWriteSendsTheWholeValue)
{
    const struct {
        epicsUInt32 mask, expected;
    } reads[] = {{1, 1}, {4, 4}, {2, 0}, {0xFFFFFFFF, 5}, {0, 0}};
    for (const auto &r : reads) {
        SCOPED_TRACE("mask " + std::to_string(r.mask));
        expectRead(readUInt32Digital(port, "S00_C00_STATUS", r.mask), r.expected);  // value 5
    }

    EXPECT_EQ(writeUInt32Digital(port, "S00_C00_PW", 0, 1).status, asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 0);
    EXPECT_EQ(writeUInt32Digital(port, "S00_C00_PW", 1, 1).status, asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 1);
    EXPECT_EQ(writeUInt32Digital(port, "S00_CHSTAT", 6, 2).status, asynSuccess);
    EXPECT_EQ(hvsim::boardValue(0, "ChStat"), 6);
    EXPECT_EQ(writeUInt32Digital(port, "S00_CLKEN", 1, 1).status, asynSuccess);
    EXPECT_EQ(hvsim::boardValue(0, "ClkEn"), 1);

    hvsim::setBoardValue(0, "BdStatus", 33);
    hvsim::setBoardValue(0, "ChStat", 0x801);
    expectRead(readUInt32Digital(port, "S00_BDSTATUS", 32), 32u);
    expectRead(readUInt32Digital(port, "S00_CHSTAT", 0x800), 0x800u);
}

TEST_F(Dispatch, Float64GoesToTheCrateAsFloat)
{
    expectRead(readFloat64(port, "S00_C01_V0SET"), 101.0);

    EXPECT_EQ(writeFloat64(port, "S00_C01_V0SET", 1.5).status, asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 1, "V0Set"), 1.5);
    EXPECT_EQ(writeFloat64(port, "S00_C01_V0SET", 0.1).status, asynSuccess);
    EXPECT_EQ(hvsim::channelValue(0, 1, "V0Set"), static_cast<double>(0.1f));

    hvsim::setChannelValue(0, 1, "V0Set", 0.1);
    expectRead(readFloat64(port, "S00_C01_V0SET"), static_cast<double>(0.1f));  // widened exactly

    expectRead(readFloat64(port, "S00_HVMAX"), 3400.0);
    expectRead(readFloat64(port, "C_TEMP"), 34.5);
    EXPECT_EQ(writeFloat64(port, "C_TEMPALARM", 60.25).status, asynSuccess);
    EXPECT_EQ(hvsim::property("TempAlarm").number, 60.25);
}

// The crate keeps numbers as 32-bit floats: a write that is not finite or
// beyond their range is refused before any crate call, with the exception
// line and the error line, and nothing is stored; the largest and smallest
// floats go out (to an item without limits on the crate).
TEST_F(Dispatch, FloatWritesBeyondThe32BitRangeNeverReachTheCrate)
{
    traceMask(ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    const double flt = FLT_MAX;
    const double beyond = std::nextafter(flt, HUGE_VAL);
    for (const char *param : {"S00_C01_V0SET", "C_TEMPALARM"}) {
        for (const double value : {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL, 1e39, -1e39,
                                   beyond, -beyond, DBL_MAX}) {
            SCOPED_TRACE(std::string(param) + " " + std::to_string(value));
            hvsim::clearCalls();
            TraceCapture trace(port);
            EXPECT_EQ(writeFloat64(port, param, value).status, asynError);
            char shown[400];
            std::snprintf(shown, sizeof shown, "%f", value);
            const std::string start = prefix("writeFloat64", indexOf(param), param);
            EXPECT_THAT(trace.driverLines(),
                        ElementsAre(start + "exception caught 'value not sent: not a finite "
                                            "32-bit float'",
                                    start + "Error while writting '" + shown + "', status '-1'"));
            EXPECT_THAT(wrapperCalls(), IsEmpty());
        }
    }
    EXPECT_EQ(hvsim::channelValue(0, 1, "V0Set"), 101);
    EXPECT_EQ(hvsim::property("TempAlarm").number, 55);
    double stored = 0;
    driver->lock();
    EXPECT_EQ(static_cast<int>(driver->getDoubleParam(indexOf("C_TEMPALARM"), &stored)),
              static_cast<int>(asynParamUndefined));
    driver->unlock();

    for (const double value : {flt, -flt, 1e38, static_cast<double>(FLT_TRUE_MIN)}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(writeFloat64(port, "C_TEMPALARM", value).status, asynSuccess);
        EXPECT_EQ(hvsim::property("TempAlarm").number,
                  static_cast<double>(static_cast<float>(value)));
    }
}

TEST_F(Dispatch, OctetReadFitsTheTextAndItsNulIntoTheBuffer)
{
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
        SCOPED_TRACE("maxChars " + std::to_string(c.maxChars));
        char buffer[65];
        std::memset(buffer, '#', sizeof buffer);
        const Reply<size_t> read = readOctet(port, "C_NAME", buffer, c.maxChars);  // "crate one"
        EXPECT_EQ(read.status, asynSuccess);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(read.value, c.nActual);
        EXPECT_EQ(buffer[c.maxChars], '#') << "nothing written past maxChars";
    }

    char untouched[4] = {'#', '#', '#', '#'};
    const Reply<size_t> empty = readOctet(port, "C_NAME", untouched, 0);
    EXPECT_EQ(empty.status, asynSuccess);
    EXPECT_EQ(empty.value, 0u);
    EXPECT_EQ(untouched[0], '#');
}

TEST_F(Dispatch, OctetWriteTakesAtMostMaxCharsAndStopsAtNul)
{
    const char withNul[] = {'x', 'y', '\0', 'z', 'w'};
    const struct {
        const char *buffer;
        size_t maxChars;
        const char *written;
    } cases[] = {{"abcdef", 3, "abc"}, {withNul, sizeof withNul, "xy"}, {"", 0, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        const Reply<size_t> write = writeOctet(port, "C_NAME", c.buffer, c.maxChars);
        EXPECT_EQ(write.status, asynSuccess);
        EXPECT_EQ(write.value, std::strlen(c.written));
        EXPECT_EQ(hvsim::property("Name").text, c.written);
    }
}

// One request of every method, with the success and the error line it
// writes; the crate refuses when faulted.
struct TraceCase {
    const char *method;
    const char *param;
    const char *faultCall;  // wrapper call that fails for the error case
    const char *faultName;
    std::function<asynStatus(const std::string &port, const char *param)> request;
    const char *success;
    const char *error;  // after the exception line
};

const TraceCase traceCases[] = {
    {"readInt32", "C_HVPWSM", "CAENHV_GetSysProp", "HvPwSM",
     [](const std::string &port, const char *param) { return readInt32(port, param).status; },
     "read '3'", "Error while reading, status '10'"},
    {"writeInt32", "S00_C00_CHTOGROUP", "CAENHV_SetChParam", "ChToGroup",
     [](const std::string &port, const char *param) { return writeInt32(port, param, -7).status; },
     "set to '-7'", "Error while writting '-7', status '-1'"},
    {"readFloat64", "S00_C00_V0SET", "CAENHV_GetChParam", "V0Set",
     [](const std::string &port, const char *param) { return readFloat64(port, param).status; },
     "read '100.000000'", "Error while reading, status '10'"},
    {"writeFloat64", "S00_C00_V0SET", "CAENHV_SetChParam", "V0Set",
     [](const std::string &port, const char *param) {
         return writeFloat64(port, param, 1.5).status;
     },
     "set to '1.500000'", "Error while writting '1.500000', status '-1'"},
    {"readUInt32Digital", "S00_C00_STATUS", "CAENHV_GetChParam", "Status",
     [](const std::string &port, const char *param) {
         return readUInt32Digital(port, param, 4).status;
     },
     "read '4', mask '4'", "Error while reading, mask '4', status '10'"},
    {"writeUInt32Digital", "S00_CHSTAT", "CAENHV_SetBdParam", "ChStat",
     [](const std::string &port, const char *param) {
         return writeUInt32Digital(port, param, 6, 2).status;
     },
     "set to '6', mask '2'", "Error while writting '6', mask '2', status '-1'"},
    {"readOctet", "C_NAME", "CAENHV_GetSysProp", "Name",
     [](const std::string &port, const char *param) {
         char buffer[4];
         return readOctet(port, param, buffer, sizeof buffer).status;
     },
     "read 'cra', maxChars '4', nActual '4'", "Error while reading, maxChars '4', status '10'"},
    {"writeOctet", "C_NAME", "CAENHV_SetSysProp", "Name",
     [](const std::string &port, const char *param) {
         return writeOctet(port, param, "abcdef", 3).status;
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
            TraceCapture trace(port);
            EXPECT_EQ(c.request(port, c.param), asynSuccess);
            if ((mask & ASYN_TRACEIO_DRIVER) == 0) {
                EXPECT_THAT(trace.lines(), IsEmpty());
                continue;
            }
            const std::vector<TraceLine> lines = trace.entries();
            ASSERT_EQ(lines.size(), 1u) << trace.raw();
            EXPECT_EQ(lines[0].text, prefix(c.method, indexOf(c.param), c.param) + c.success);
            // asyn puts the port, address and reason of the request and the
            // driver's source position in front.
            EXPECT_EQ(lines[0].port, port);
            EXPECT_EQ(lines[0].address, 0);
            EXPECT_EQ(lines[0].reason, indexOf(c.param));
            EXPECT_THAT(lines[0].source, testing::MatchesRegex(".*drvMorvane\\.cpp:[0-9]+"));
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
            TraceCapture trace(port);
            EXPECT_EQ(c.request(port, c.param), asynError);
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

    // The parameter library's statuses lie outside asynStatus's values:
    // compared as numbers, as they come.
    constexpr int undefined = asynParamUndefined;
    double number = 0;
    EXPECT_EQ(static_cast<int>(driver->getDoubleParam(indexOf("S00_C00_V0SET"), &number)),
              undefined);
    epicsInt32 integer = 0;
    EXPECT_EQ(static_cast<int>(driver->getIntegerParam(indexOf("S00_C00_CHTOGROUP"), &integer)),
              undefined);
    epicsUInt32 bits = 0;
    EXPECT_EQ(
        static_cast<int>(driver->getUIntDigitalParam(indexOf("S00_CHSTAT"), &bits, 0xFFFFFFFF)),
        undefined);
    char text[8];
    EXPECT_EQ(static_cast<int>(driver->getStringParam(indexOf("C_NAME"), sizeof text, text)),
              undefined);
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), 100);
}

TEST_F(Dispatch, UnreachableCrateFailsEachRequestAndRecovers)
{
    hvsim::setReachable(false);
    {
        TraceCapture trace(port);
        EXPECT_EQ(readFloat64(port, "S00_C00_V0SET").status, asynError);
        const std::vector<std::string> lines = trace.lines();
        ASSERT_EQ(lines.size(), 2u) << trace.raw();
        EXPECT_THAT(lines[0], HasSubstr("exception caught 'CAENHV_GetChParam failed: "));
    }
    EXPECT_EQ(readFloat64(port, "S00_C00_V0SET").status, asynError) << "refused at once";
    hvsim::setReachable(true);
    ASSERT_TRUE(waitForLink(*driverOf(port), true));
    expectRead(readFloat64(port, "S00_C00_V0SET"), 100.0);
}

// A request of an interface that the parameter's kind does not serve goes
// to the base class.  Its read fails with the base's status in the driver's
// error line; its write succeeds, as asyn's base class reports the status
// of the callbacks after a refused store, and the crate sees nothing.
TEST_F(Dispatch, RequestsNoObjectServesGoToTheBaseClass)
{
    traceMask(ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    TraceCapture trace(port);
    const Reply<epicsFloat64> read = readFloat64(port, "C_HVPWSM");
    EXPECT_EQ(read.status, asynError);
    EXPECT_THAT(read.error, HasSubstr("asynPortDriver:readFloat64: status=" +
                                      std::to_string(asynParamWrongType)));
    EXPECT_EQ(writeUInt32Digital(port, "S00_C00_V0SET", 1, 1).status, asynSuccess);
    EXPECT_THAT(
        trace.driverLines(),
        ElementsAre(prefix("readFloat64", indexOf("C_HVPWSM"), "C_HVPWSM") +
                        "Error while reading, status '" + std::to_string(asynParamWrongType) + "'",
                    prefix("writeUInt32Digital", indexOf("S00_C00_V0SET"), "S00_C00_V0SET") +
                        "set to '1', mask '1'"));
    EXPECT_THAT(wrapperCalls(), IsEmpty());
}

// An index that is no parameter, through asyn's queue at address 0: the
// base class refuses it and the line shows an empty name.
TEST_F(Dispatch, IndexOfNoParameterShowsAnEmptyName)
{
    traceMask(ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    for (const int reason : {100000, -3}) {
        SCOPED_TRACE("reason " + std::to_string(reason));
        TraceCapture trace(port);
        EXPECT_EQ(ReasonRequests(port, 0, reason).readInt32().status, asynError);
        EXPECT_THAT(trace.driverLines(),
                    ElementsAre(prefix("readInt32", reason, "") + "Error while reading, status '" +
                                std::to_string(asynParamBadIndex) + "'"));
    }
}

// The port serves addresses 0 to 2; -1 (a client without address) stands
// for 0.  asyn passes no request of an address outside them on to the
// driver: it cannot connect that address.  Called directly, as asyn's
// interface layer would, the driver finds the object all the same (the
// address plays no part in that) and shows an empty parameter name.
TEST_F(Dispatch, AddressDecidesOnlyTheNameShown)
{
    const int function = indexOf("C_HVPWSM");
    {
        traceMask(ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER, -1);
        TraceCapture trace(port, -1);
        expectRead(ReasonRequests(port, -1, function).readInt32(), 3);
        EXPECT_THAT(trace.driverLines(),
                    ElementsAre(prefix("readInt32", function, "C_HVPWSM") + "read '3'"));
    }
    for (const int address : {3, 7}) {
        SCOPED_TRACE("address " + std::to_string(address));
        traceMask(ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER, address);
        TraceCapture trace(port, address);
        const Reply<epicsInt32> queued = ReasonRequests(port, address, function).readInt32();
        EXPECT_NE(queued.status, asynSuccess);
        EXPECT_THAT(trace.driverLines(), IsEmpty());
        EXPECT_THAT(trace.lines(),
                    testing::Contains(HasSubstr("invalid address=" + std::to_string(address))));

        const PortUser user(port, address);
        user.get()->reason = function;
        epicsInt32 value = 0;
        driver->lock();
        const asynStatus status = driver->readInt32(user.get(), &value);
        driver->unlock();
        EXPECT_EQ(status, asynSuccess);
        EXPECT_EQ(value, 3);
        EXPECT_THAT(trace.driverLines(),
                    ElementsAre(prefix("readInt32", function, "") + "read '3'"));
    }
}

}  // namespace
