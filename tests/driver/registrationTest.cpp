// registrationTest.cpp - one asyn parameter per crate item, created in the
// order of the walk with the type of its kind.
#include <array>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driverSupport.h"

using namespace drivertest;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

class Registration : public testing::Test {
protected:
    void SetUp() override { registerSupport(); }

    std::vector<std::string> configured(const hvsim::CrateDescription &crate)
    {
        hvsim::useCrate(crate);
        const std::string port = uniquePort("reg");
        const Console console = configure(port);
        EXPECT_THAT(console.err, IsEmpty());
        return parameters(port);
    }
};

// Integer, float and string properties first; then board by board its
// numeric, on/off, channel-status and board-status parameters followed by
// every channel's numeric, on/off, status and binary parameters.
TEST_F(Registration, ParametersFollowTheWalkWithTheTypeOfTheirKind)
{
    EXPECT_THAT(
        configured(smallCrate()),
        ElementsAre("C_HVPWSM Int32", "C_HVCLKCONF Int32", "C_CLEARALARM Int32", "C_ODD Int32",
                    "C_TEMP Float64", "C_TEMPALARM Float64", "C_NAME Octet", "C_SWRELEASE Octet",
                    "S00_HVMAX Float64", "S00_CLKEN UInt32Digital", "S00_CHSTAT UInt32Digital",
                    "S00_BDSTATUS UInt32Digital", "S00_C00_V0SET Float64", "S00_C00_IMON Float64",
                    "S00_C00_PW UInt32Digital", "S00_C00_STATUS UInt32Digital",
                    "S00_C00_CHTOGROUP Int32", "S00_C01_V0SET Float64", "S00_C01_IMON Float64",
                    "S00_C01_PW UInt32Digital", "S00_C01_STATUS UInt32Digital",
                    "S00_C01_CHTOGROUP Int32", "S02_TEMP Float64"));
}

TEST_F(Registration, CrateWithoutBoardsHasOnlyItsProperties)
{
    EXPECT_THAT(configured(crateWith({property("Temp", hvsim::propReal, hvsim::modeRO, 1),
                                      property("Name", hvsim::propString, hvsim::modeRW, 0)})),
                ElementsAre("C_TEMP Float64", "C_NAME Octet"));
    EXPECT_THAT(configured(crateWith({})), IsEmpty());
}

// Two crate names that differ only in blanks and case make one parameter
// name: the item registered first keeps it, the second gets no parameter,
// and one line on standard error names both, with their places.
TEST_F(Registration, SecondItemOfTheSameNameIsNotEntered)
{
    using namespace hvsim;
    const auto line = [](const std::string &port, const std::string &second,
                         const std::string &param, const std::string &first) {
        return "MorvaneConfig: port '" + port + "': " + second + " is named " + param + " like " +
               first + "; it gets no parameter and no record";
    };
    const struct {
        const char *what;
        CrateDescription crate;
        // second place, name, first place
        std::vector<std::array<std::string, 3>> collisions;
        std::vector<std::string> parameters;
    } cases[] = {
        {"two integer properties",
         crateWith({property("Fan Speed", propInt32, modeRW, 11),
                    property("FanSpeed", propInt32, modeRW, 22)}),
         {{"system property 'FanSpeed'", "C_FANSPEED", "system property 'Fan Speed'"}},
         {"C_FANSPEED Int32"}},
        {"integers register before floats",
         crateWith({property("fan speed", propReal, modeRW, 1.5),
                    property("FANSPEED", propUInt16, modeRW, 2)}),
         {{"system property 'fan speed'", "C_FANSPEED", "system property 'FANSPEED'"}},
         {"C_FANSPEED Int32"}},
        {"board parameters",
         crateWith({},
                   {board("A1536",
                          {numeric("HV Max", modeRO, 1, 0, 10), numeric("HVMax", modeRO, 2, 0, 10)},
                          {})}),
         {{"slot 0, parameter 'HVMax'", "S00_HVMAX", "slot 0, parameter 'HV Max'"}},
         {"S00_HVMAX Float64"}},
        {"an on/off board parameter and a status word",
         crateWith({},
                   {std::nullopt,
                    board("A1536",
                          {onOff("Pw", modeRW, true), word("P W", typeChStatus, modeRO, 0)}, {})}),
         {{"slot 1, parameter 'P W'", "S01_PW", "slot 1, parameter 'Pw'"}},
         {"S01_PW UInt32Digital"}},
        {"channel parameters of every channel",
         crateWith(
             {},
             {board("A1536", {},
                    {{numeric("I Set", modeRW, 1, 0, 10), word("iset", typeBinary, modeRW, 2)},
                     {numeric("I Set", modeRW, 1, 0, 10), word("iset", typeBinary, modeRW, 2)}})}),
         {{"slot 0, channel 0, parameter 'iset'", "S00_C00_ISET",
           "slot 0, channel 0, parameter 'I Set'"},
          {"slot 0, channel 1, parameter 'iset'", "S00_C01_ISET",
           "slot 0, channel 1, parameter 'I Set'"}},
         {"S00_C00_ISET Float64", "S00_C01_ISET Float64"}},
        {"a board parameter named like a channel's",
         crateWith({}, {board("A1536", {numeric("C00_V0Set", modeRW, 1, 0, 10)},
                              {{numeric("V0Set", modeRW, 2, 0, 10), onOff("Pw", modeRW, true)}})}),
         {{"slot 0, channel 0, parameter 'V0Set'", "S00_C00_V0SET",
           "slot 0, parameter 'C00_V0Set'"}},
         {"S00_C00_V0SET Float64", "S00_C00_PW UInt32Digital"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hvsim::useCrate(c.crate);
        const std::string port = uniquePort("dup");
        const Console console = configure(port);
        std::string expected;
        for (const auto &[second, param, first] : c.collisions) {
            expected += line(port, second, param, first) + "\n";
        }
        EXPECT_EQ(console.err, expected);
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
        EXPECT_THAT(parameters(port), ElementsAreArray(c.parameters));
    }

    // The parameter serves the first item only.
    hvsim::useCrate(cases[0].crate);
    const std::string port = uniquePort("dup");
    configure(port);
    const Reply<epicsInt32> read = readInt32(port, "C_FANSPEED");
    EXPECT_EQ(read.status, asynSuccess);
    EXPECT_EQ(read.value, 11);
    EXPECT_EQ(writeInt32(port, "C_FANSPEED", 33).status, asynSuccess);
    EXPECT_EQ(hvsim::property("Fan Speed").number, 33);
    EXPECT_EQ(hvsim::property("FanSpeed").number, 22);
    const Reply<epicsFloat64> boardFirst = [] {
        hvsim::useCrate(
            crateWith({}, {board("A1536", {numeric("C00_V0Set", hvsim::modeRW, 1, 0, 10)},
                                 {{numeric("V0Set", hvsim::modeRW, 2, 0, 10)}})}));
        const std::string other = uniquePort("dup");
        configure(other);
        return readFloat64(other, "S00_C00_V0SET");
    }();
    EXPECT_EQ(boardFirst.status, asynSuccess);
    EXPECT_EQ(boardFirst.value, 1.0) << "the board parameter, registered before the channels";

    // The float property left out is reached through no interface.
    hvsim::useCrate(cases[1].crate);
    const std::string mixed = uniquePort("dup");
    configure(mixed);
    EXPECT_EQ(readInt32(mixed, "C_FANSPEED").value, 2);
    EXPECT_EQ(readFloat64(mixed, "C_FANSPEED").status, asynError);
    EXPECT_EQ(writeFloat64(mixed, "C_FANSPEED", 7.5).status, asynError)
        << "the base class refuses a float for an integer parameter";
    EXPECT_EQ(hvsim::property("fan speed").number, 1.5);
}

}  // namespace
