// runtimeFaultsTest.cpp - every kind of item read and written while the
// crate refuses, then while it cannot be reached, then once it answers again:
// the trace lines, asynError, nothing stored that the crate refused, and the
// service back.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynPortDriver.h>
#include <asynShellCommands.h>

#include "driverSupport.h"
#include "reliabilitySupport.h"

using namespace drivertest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

template <typename T> std::string shown(T value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// One asyn interface as a record uses it: a read and a write of a value
// given as text, the tail of its error line for a refused read and write,
// and whether the port's parameter library holds a value for the index.
struct Interface {
    std::function<asynStatus(const std::string &port, const std::string &param, std::string &value)>
        read;
    std::function<asynStatus(const std::string &port, const std::string &param,
                             const std::string &value)>
        write;
    std::string readError;
    std::function<std::string(const std::string &value)> writeError;
    std::function<bool(Morvane &driver, int index)> stored;
};

const std::string undefined = std::to_string(asynParamUndefined);

// What the parameter library holds under the index, read as asyn's own
// methods read it: with the port locked.
template <typename Get> bool storedUnderLock(Morvane &driver, Get &&get)
{
    driver.lock();
    const bool stored = get() == asynSuccess;
    driver.unlock();
    return stored;
}

const Interface int32{
    [](const std::string &port, const std::string &param, std::string &value) {
        const auto reply = readInt32(port, param);
        value = shown(reply.value);
        return reply.status;
    },
    [](const std::string &port, const std::string &param, const std::string &value) {
        return writeInt32(port, param, std::stoi(value)).status;
    },
    "Error while reading, status '" + undefined + "'",
    [](const std::string &value) { return "Error while writting '" + value + "', status '-1'"; },
    [](Morvane &driver, int index) {
        epicsInt32 number = 0;
        return storedUnderLock(driver, [&] { return driver.getIntegerParam(index, &number); });
    }};

const Interface float64{
    [](const std::string &port, const std::string &param, std::string &value) {
        const auto reply = readFloat64(port, param);
        value = shown(reply.value);
        return reply.status;
    },
    [](const std::string &port, const std::string &param, const std::string &value) {
        return writeFloat64(port, param, std::stod(value)).status;
    },
    "Error while reading, status '" + undefined + "'",
    [](const std::string &value) {
        char text[64];
        std::snprintf(text, sizeof text, "Error while writting '%f', status '-1'",
                      std::stod(value));
        return std::string(text);
    },
    [](Morvane &driver, int index) {
        epicsFloat64 number = 0;
        return storedUnderLock(driver, [&] { return driver.getDoubleParam(index, &number); });
    }};

const Interface digital{
    [](const std::string &port, const std::string &param, std::string &value) {
        const auto reply = readUInt32Digital(port, param, 0xFFFFFFFF);
        value = shown(reply.value);
        return reply.status;
    },
    [](const std::string &port, const std::string &param, const std::string &value) {
        return writeUInt32Digital(port, param, static_cast<epicsUInt32>(std::stoul(value)), 1)
            .status;
    },
    "Error while reading, mask '-1', status '" + undefined + "'",
    [](const std::string &value) {
        return "Error while writting '" + value + "', mask '1', status '-1'";
    },
    [](Morvane &driver, int index) {
        epicsUInt32 bits = 0;
        return storedUnderLock(
            driver, [&] { return driver.getUIntDigitalParam(index, &bits, 0xFFFFFFFF); });
    }};

const Interface octet{
    [](const std::string &port, const std::string &param, std::string &value) {
        char text[64] = "";
        const auto reply = readOctet(port, param, text, sizeof text);
        value = text;
        return reply.status;
    },
    [](const std::string &port, const std::string &param, const std::string &value) {
        return writeOctet(port, param, value.c_str(), value.size()).status;
    },
    "Error while reading, maxChars '64', status '" + undefined + "'",
    [](const std::string &value) {
        return "Error while writting '" + value + "', maxChars '" + std::to_string(value.size()) +
               "', status '-1'";
    },
    [](Morvane &driver, int index) {
        char text[64];
        return storedUnderLock(driver,
                               [&] { return driver.getStringParam(index, sizeof text, text); });
    }};

enum class Place { property, board, channel };

// One kind of crate item, read-write, in the crate below.
struct Kind {
    const char *param;
    const Interface &interface;
    Place place;
    const char *name;  // on the crate
    const char *initial;
    const char *updated;
};

const Kind kinds[] = {
    {"C_LABEL", octet, Place::property, "Label", "crate one", "renamed"},
    {"C_LEVEL", float64, Place::property, "Level", "1.5", "2.25"},
    {"C_COUNT16", int32, Place::property, "Count16", "7", "65535"},
    {"C_COUNT32", int32, Place::property, "Count32", "8", "123"},
    {"C_OFFSET16", int32, Place::property, "Offset16", "-9", "-300"},
    {"C_OFFSET32", int32, Place::property, "Offset32", "-10", "123456"},
    {"C_FLAG", int32, Place::property, "Flag", "1", "0"},
    {"S00_BDLIMIT", float64, Place::board, "BdLimit", "10", "42.5"},
    {"S00_BDENABLE", digital, Place::board, "BdEnable", "0", "1"},
    {"S00_BDCHST", digital, Place::board, "BdChSt", "3", "6"},
    {"S00_BDST", digital, Place::board, "BdSt", "4", "8"},
    {"S00_C00_V0SET", float64, Place::channel, "V0Set", "20", "75.5"},
    {"S00_C00_PW", digital, Place::channel, "Pw", "1", "0"},
    {"S00_C00_STATUS", digital, Place::channel, "Status", "5", "9"},
    {"S00_C00_GROUP", int32, Place::channel, "Group", "-6", "11"},
};

hvsim::CrateDescription everyKindReadWrite()
{
    using namespace hvsim;
    return crateWith(
        {property("Label", propString, modeRW, 0, "crate one"),
         property("Level", propReal, modeRW, 1.5), property("Count16", propUInt16, modeRW, 7),
         property("Count32", propUInt32, modeRW, 8), property("Offset16", propInt16, modeRW, -9),
         property("Offset32", propInt32, modeRW, -10), property("Flag", propBoolean, modeRW, 1)},
        {board(
            "A1536",
            {numeric("BdLimit", modeRW, 10, 0, 100), onOff("BdEnable", modeRW, false),
             word("BdChSt", typeChStatus, modeRW, 3), word("BdSt", typeBdStatus, modeRW, 4)},
            {{numeric("V0Set", modeRW, 20, 0, 100), onOff("Pw", modeRW, true),
              word("Status", typeChStatus, modeRW, 5), word("Group", typeBinary, modeRW, -6)}})});
}

void PrintTo(const Kind &kind, std::ostream *os)
{
    *os << kind.param;
}

std::string crateValue(const Kind &kind)
{
    switch (kind.place) {
    case Place::property: {
        const hvsim::Property p = hvsim::property(kind.name);
        return p.type == hvsim::propString ? p.text : shown(p.number);
    }
    case Place::board:
        return shown(hvsim::boardValue(0, kind.name));
    default:
        return shown(hvsim::channelValue(0, 0, kind.name));
    }
}

const char *readCall(Place place)
{
    return place == Place::property ? "CAENHV_GetSysProp"
           : place == Place::board  ? "CAENHV_GetBdParam"
                                    : "CAENHV_GetChParam";
}

const char *writeCall(Place place)
{
    return place == Place::property ? "CAENHV_SetSysProp"
           : place == Place::board  ? "CAENHV_SetBdParam"
                                    : "CAENHV_SetChParam";
}

void refuse(const char *call, const Kind &kind, const std::string &text)
{
    hvsim::Fault fault;
    fault.call = call;
    if (kind.place == Place::property) {
        fault.property = kind.name;
    } else {
        fault.parameter = kind.name;
    }
    fault.result = hvsim::resultReadError;
    fault.error = text;
    hvsim::addFault(fault);
}

class RuntimeFaults : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        registerSupport();
        deleteRecords();
        hvsim::useCrate(everyKindReadWrite());
        port = uniquePort("runtime");
        MorvaneSetEpicsPrefix(uniquePrefix("RUNTIME").c_str());
        ASSERT_THAT(reliability::configure(port).err, IsEmpty());
        driver = driverOf(port);
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(driver->findParam(GetParam().param, &index), asynSuccess);
        asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    }

    std::string prefix(bool reading) const
    {
        const char *method[][2] = {{"readInt32", "writeInt32"},
                                   {"readFloat64", "writeFloat64"},
                                   {"readUInt32Digital", "writeUInt32Digital"},
                                   {"readOctet", "writeOctet"}};
        const Interface &i = GetParam().interface;
        const int row = &i == &int32 ? 0 : &i == &float64 ? 1 : &i == &digital ? 2 : 3;
        return "Driver 'Morvane', Port '" + port + "', Method '" + method[row][reading ? 0 : 1] +
               "', Function number '" + std::to_string(index) + "', parameter '" +
               GetParam().param + "' : ";
    }

    // A read and a write the crate does not serve: each its exception line
    // with the wrapper's text, then its error line, and asynError.
    void expectRefused(const std::string &readText, const std::string &writeText)
    {
        const Kind &kind = GetParam();
        TraceCapture trace(port);
        std::string value = "untouched";
        EXPECT_EQ(kind.interface.read(port, kind.param, value), asynError);
        EXPECT_EQ(kind.interface.write(port, kind.param, kind.updated), asynError);
        EXPECT_THAT(trace.driverLines(),
                    ElementsAre(prefix(true) + "exception caught '" + readCall(kind.place) +
                                    " failed: " + readText + "'",
                                prefix(true) + kind.interface.readError,
                                prefix(false) + "exception caught '" + writeCall(kind.place) +
                                    " failed: " + writeText + "'",
                                prefix(false) + kind.interface.writeError(kind.updated)));
        EXPECT_EQ(crateValue(kind), kind.initial) << "the crate kept its value";
        EXPECT_FALSE(kind.interface.stored(*driver, index)) << "nothing in the parameter library";
    }

    std::string port;
    Morvane *driver = nullptr;
    int index = -1;
};

TEST_P(RuntimeFaults, RefusedThenUnreachableThenServedAgain)
{
    const Kind &kind = GetParam();
    refuse(readCall(kind.place), kind, "Read refused");
    refuse(writeCall(kind.place), kind, "Write refused");
    expectRefused("Read refused", "Write refused");

    // An unreachable crate times out: the link is lost, and asyn refuses the
    // write that follows without passing it on.
    hvsim::clearFaults();
    hvsim::setReachable(false);
    {
        const std::string down = hvsim::resultText(hvsim::resultTimeError);
        TraceCapture trace(port);
        std::string value = "untouched";
        EXPECT_EQ(kind.interface.read(port, kind.param, value), asynError);
        EXPECT_FALSE(driver->linkUp());
        EXPECT_EQ(kind.interface.write(port, kind.param, kind.updated), asynError);
        EXPECT_THAT(trace.driverLines(),
                    ElementsAre(prefix(true) + "exception caught '" + readCall(kind.place) +
                                    " failed: " + down + "'",
                                prefix(true) + kind.interface.readError));
        EXPECT_EQ(crateValue(kind), kind.initial) << "the crate kept its value";
    }

    hvsim::setReachable(true);
    ASSERT_TRUE(waitForLink(*driver, true)) << "the port logs in again by itself";
    TraceCapture served(port);
    std::string value;
    EXPECT_EQ(kind.interface.read(port, kind.param, value), asynSuccess);
    EXPECT_EQ(value, kind.initial);
    EXPECT_EQ(kind.interface.write(port, kind.param, kind.updated), asynSuccess);
    EXPECT_EQ(crateValue(kind), kind.updated);
    EXPECT_EQ(kind.interface.read(port, kind.param, value), asynSuccess);
    EXPECT_EQ(value, kind.updated);
    EXPECT_THAT(served.driverLines(), ElementsAre(HasSubstr(prefix(true) + "read '"),
                                                  HasSubstr(prefix(false) + "set to '"),
                                                  HasSubstr(prefix(true) + "read '")));
    EXPECT_FALSE(kind.interface.stored(*driver, index)) << "served values are not kept either";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RuntimeFaults, testing::ValuesIn(kinds),
                         [](const testing::TestParamInfo<Kind> &info) {
                             return std::string(info.param.param);
                         });

}  // namespace
