// registration_test.cpp - one asyn parameter per crate item, created in the
// order of the walk with the type of its kind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynPortClient.h>

#include "driver_support.h"

using namespace drivertest;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Configures ports against simulated crates and compares the asyn parameters that result, name and
// type in order, with the lists written in the tests. A crate is handed to the simulator with
// useCrate before configure runs, since the port is built from what the simulator holds at that
// moment. Each configuration takes a fresh port name, because asyn keeps a port for the life of
// the process. The last test also reads and writes through the ports and then looks at the
// simulator's own values, to see which of two like-named items a parameter reaches.
class Registration : public testing::Test {
protected:
    void SetUp() override { registerSupport(); }

    // Gives the parameters as texts of name and type, such as "C_ODD Int32". A message on standard
    // error fails the test here but does not stop it, so the caller still compares the list.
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
    // The names go from S00 straight to S02: a slot that contributes nothing does not renumber the
    // slots after it.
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
    // A crate with neither properties nor boards still configures without a message, and its port
    // has no parameter.
    EXPECT_THAT(configured(crateWith({})), IsEmpty());
}

// Two crate names that differ only in blanks and case make one parameter;
// the object registered first keeps it.
TEST_F(Registration, SecondItemOfTheSameNameIsNotEntered)
{
    hvsim::useCrate(crateWith({property("Fan Speed", hvsim::propInt32, hvsim::modeRW, 11),
                               property("fanspeed", hvsim::propInt32, hvsim::modeRW, 22)}));
    const std::string port = uniquePort("dup");
    configure(port);
    EXPECT_THAT(parameters(port), ElementsAre("C_FANSPEED Int32"));

    asynInt32Client client(port.c_str(), 0, "C_FANSPEED");
    epicsInt32 value = 0;
    EXPECT_EQ(client.read(&value), asynSuccess);
    EXPECT_EQ(value, 11);
    EXPECT_EQ(client.write(33), asynSuccess);
    EXPECT_EQ(hvsim::property("Fan Speed").number, 33);
    EXPECT_EQ(hvsim::property("fanspeed").number, 22);
}

}  // namespace
