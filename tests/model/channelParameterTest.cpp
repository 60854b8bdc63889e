// Channel parameters: names, further properties, values, modes, failures and
// report lines.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SimulatedCrate.h"

namespace modeltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ChannelParameterTest : public ModelTest {
protected:
    // Logs in to a crate whose slot 3 holds a board whose channel 5 has
    // these parameters (channels 0 to 4 have none).
    int32_t channelWith(std::vector<hvsim::Parameter> parameters)
    {
        std::vector<std::vector<hvsim::Parameter>> channels(5);
        channels.push_back(std::move(parameters));
        hvsim::useCrate(crate({std::nullopt, std::nullopt, std::nullopt,
                               board("A1535", "a", {}, std::move(channels))}));
        const int32_t handle = logIn();
        hvsim::clearCalls();
        return handle;
    }
};

TEST_F(ChannelParameterTest, NamesCarrySlotChannelAndTheCompactedName)
{
    const struct {
        size_t slot, channel;
        const char *name;
        uint32_t mode;
        const char *paramName, *recordName, *desc;
    } cases[] = {
        {7, 3, "V0Set", 2, "S07_C03_V0SET", "S07:C03:V0SET", "'Slot 7, Ch 3, V0Set (RW)'"},
        {10, 123, "Pw", 0, "S10_C123_PW", "S10:C123:PW", "'Slot 10, Ch 123, Pw (RO)'"},
        {0, 0, "Trip Int", 1, "S00_C00_TRIPINT", "S00:C00:TRIPINT",
         "'Slot 0, Ch 0, Trip Int (WO)'"},
        {100, 9, "i mon\t2", 5, "S100_C09_IMON2", "S100:C09:IMON2",
         "'Slot 100, Ch 9, i mon\t2 (?)'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ChannelParameterChStatus status =
            IChannelParameterChStatus::create(0, c.slot, c.channel, c.name, c.mode);
        const ChannelParameterBinary binary =
            IChannelParameterBinary::create(0, c.slot, c.channel, c.name, c.mode);
        EXPECT_EQ(status->getEpicsParamName(), c.paramName);
        EXPECT_EQ(status->getEpicsRecordName(), c.recordName);
        EXPECT_EQ(status->getEpicsDesc(), c.desc);
        EXPECT_EQ(binary->getEpicsParamName(), c.paramName);
        EXPECT_EQ(binary->getEpicsDesc(), c.desc);
    }
    EXPECT_THAT(hvsim::callStrings(), IsEmpty());
}

TEST_F(ChannelParameterTest, NumericAsksForLimitsAndUnitInOrder)
{
    const int32_t handle = channelWith({numeric("I0Set", hvsim::modeRW, 0, 0, 3000, 1, -6)});
    const ChannelParameterNumeric current =
        IChannelParameterNumeric::create(handle, 3, 5, "I0Set", hvsim::modeRW);

    EXPECT_EQ(current->getMinVal(), 0.0f);
    EXPECT_EQ(current->getMaxVal(), 3000.0f);
    EXPECT_EQ(current->getUnits(), "uA");
    EXPECT_THAT(
        hvsim::callStrings(),
        ElementsAre("CAENHV_GetChParamProp(h=0, slot=3, ch=5, par=\"I0Set\", prop=\"Minval\")",
                    "CAENHV_GetChParamProp(h=0, slot=3, ch=5, par=\"I0Set\", prop=\"Maxval\")",
                    "CAENHV_GetChParamProp(h=0, slot=3, ch=5, par=\"I0Set\", prop=\"Unit\")",
                    "CAENHV_GetChParamProp(h=0, slot=3, ch=5, par=\"I0Set\", prop=\"Exp\")"));
}

TEST_F(ChannelParameterTest, NoUnitCodeGivesNoUnitWhateverTheExponent)
{
    for (const int8_t exp : {int8_t{0}, int8_t{3}, int8_t{-6}}) {
        SCOPED_TRACE("exp " + std::to_string(exp));
        const int32_t handle = channelWith({numeric("X", hvsim::modeRW, 0, 0, 1, 0, exp)});
        EXPECT_EQ(IChannelParameterNumeric::create(handle, 3, 5, "X", 2)->getUnits(), "");
    }
}

TEST_F(ChannelParameterTest, OnOffStatesAreCutAtThirtyCharacters)
{
    const std::string thirty(30, 'n');
    const int32_t handle =
        channelWith({onOff("Pw", hvsim::modeRW, 0, "Enabled", thirty + "extra")});
    const ChannelParameterOnOff power = IChannelParameterOnOff::create(handle, 3, 5, "Pw", 2);

    EXPECT_EQ(power->getOnState(), "Enabled");
    EXPECT_EQ(power->getOffState(), thirty);
    EXPECT_THAT(
        hvsim::callStrings(),
        ElementsAre("CAENHV_GetChParamProp(h=0, slot=3, ch=5, par=\"Pw\", prop=\"Onstate\")",
                    "CAENHV_GetChParamProp(h=0, slot=3, ch=5, par=\"Pw\", prop=\"Offstate\")"));
}

TEST_F(ChannelParameterTest, FailedPropertyQueryThrowsAndTheChannelIsNotMade)
{
    const struct {
        hvsim::Parameter parameter;
        const char *property;
    } cases[] = {
        {numeric("N"), "Minval"}, {numeric("N"), "Maxval"}, {numeric("N"), "Unit"},
        {numeric("N"), "Exp"},    {onOff("N"), "Onstate"},  {onOff("N"), "Offstate"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.property);
        const int32_t handle = channelWith({c.parameter});
        hvsim::Fault fault =
            faultOf("CAENHV_GetChParamProp", hvsim::resultPropNotFound, "No property");
        fault.property = c.property;
        hvsim::addFault(fault);
        testing::internal::CaptureStdout();
        EXPECT_EQ(errorOf([&] { IChannel::create(handle, 3, 5); }),
                  "CAENHV_GetChParamProp failed: No property");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
    }
}

TEST_F(ChannelParameterTest, ModeDecidesWhetherTheCrateIsAsked)
{
    const struct {
        uint32_t mode;
        bool reads, writes;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {5, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const int32_t handle =
            channelWith({numeric("V0Set", c.mode, 12.5f), onOff("Pw", c.mode, 1),
                         ofType("Status", 2, c.mode, 6), ofType("Count", 4, c.mode, -6)});
        const auto voltage = IChannelParameterNumeric::create(handle, 3, 5, "V0Set", c.mode);
        const auto power = IChannelParameterOnOff::create(handle, 3, 5, "Pw", c.mode);
        const auto status = IChannelParameterChStatus::create(handle, 3, 5, "Status", c.mode);
        const auto count = IChannelParameterBinary::create(handle, 3, 5, "Count", c.mode);
        hvsim::clearCalls();

        EXPECT_EQ(voltage->getVal(), c.reads ? 12.5f : 0.0f);
        EXPECT_EQ(power->getVal(), c.reads ? 1u : 0u);
        EXPECT_EQ(status->getVal(), c.reads ? 6u : 0u);
        EXPECT_EQ(count->getVal(), c.reads ? -6 : 0);
        EXPECT_EQ(callsOf("CAENHV_GetChParam").size(), c.reads ? 4u : 0u);

        voltage->setVal(99.75f);
        power->setVal(0);
        status->setVal(2);
        count->setVal(-40000);
        EXPECT_EQ(callsOf("CAENHV_SetChParam").size(), c.writes ? 4u : 0u);
        EXPECT_EQ(hvsim::channelValue(3, 5, "V0Set"), c.writes ? 99.75 : 12.5);
        EXPECT_EQ(hvsim::channelValue(3, 5, "Pw"), c.writes ? 0 : 1);
        EXPECT_EQ(hvsim::channelValue(3, 5, "Status"), c.writes ? 2 : 6);
        EXPECT_EQ(hvsim::channelValue(3, 5, "Count"), c.writes ? -40000 : -6);
    }
}

TEST_F(ChannelParameterTest, ValuesGoToTheirSlotAndChannel)
{
    const int32_t handle = channelWith({numeric("V0Set", hvsim::modeRW, 1500)});
    const auto voltage = IChannelParameterNumeric::create(handle, 3, 5, "V0Set", 2);
    hvsim::clearCalls();

    EXPECT_EQ(voltage->getVal(), 1500.0f);
    voltage->setVal(1250.5f);
    EXPECT_THAT(
        hvsim::callStrings(),
        ElementsAre("CAENHV_GetChParam(h=0, slot=3, ch=5, par=\"V0Set\", n=1)",
                    "CAENHV_SetChParam(h=0, slot=3, ch=5, par=\"V0Set\", n=1, value=1250.5)"));
}

TEST_F(ChannelParameterTest, OnlyResultZeroCountsAsSuccess)
{
    const int32_t handle =
        channelWith({numeric("V0Set", hvsim::modeRW, 1), ofType("Count", 4, 2, 3)});
    const auto voltage = IChannelParameterNumeric::create(handle, 3, 5, "V0Set", 2);
    const auto count = IChannelParameterBinary::create(handle, 3, 5, "Count", 2);
    for (const int result :
         {hvsim::resultReadError, hvsim::resultGetPropNotImpl, hvsim::resultNotGettable}) {
        SCOPED_TRACE("result " + std::to_string(result));
        hvsim::clearFaults();
        hvsim::addFault(faultOf("CAENHV_GetChParam", result, "Read refused"));
        hvsim::addFault(faultOf("CAENHV_SetChParam", result, "Write refused"));
        EXPECT_EQ(errorOf([&] { voltage->getVal(); }), "CAENHV_GetChParam failed: Read refused");
        EXPECT_EQ(errorOf([&] { count->getVal(); }), "CAENHV_GetChParam failed: Read refused");
        EXPECT_EQ(errorOf([&] { voltage->setVal(2); }), "CAENHV_SetChParam failed: Write refused");
        EXPECT_EQ(errorOf([&] { count->setVal(2); }), "CAENHV_SetChParam failed: Write refused");
    }
    hvsim::clearFaults();
    EXPECT_EQ(voltage->getVal(), 1.0f);
    count->setVal(8);
    EXPECT_EQ(count->getVal(), 8);
}

TEST_F(ChannelParameterTest, ReportLinesShowTheLiveValue)
{
    const int32_t handle =
        channelWith({numeric("V Mon", hvsim::modeRO, 1234.5678f, -0.25f, 8000000, 2, 3),
                     onOff("Pw", hvsim::modeRW, 1, "On", "Off"),
                     ofType("Status", 2, hvsim::modeRO, 4294967295.0),
                     ofType("Count", 4, hvsim::modeRW, -12), numeric("Kill", hvsim::modeWO, 5)});
    const auto monitor = IChannelParameterNumeric::create(handle, 3, 5, "V Mon", 0);
    const auto power = IChannelParameterOnOff::create(handle, 3, 5, "Pw", 2);
    const auto status = IChannelParameterChStatus::create(handle, 3, 5, "Status", 0);
    const auto count = IChannelParameterBinary::create(handle, 3, 5, "Count", 2);
    const auto kill = IChannelParameterNumeric::create(handle, 3, 5, "Kill", 1);

    EXPECT_EQ(reportOf(*monitor),
              "          Param = V Mon, Mode  = RO, Minval = -0.25, Maxval = 8e+06, Units = kV, "
              "Value = 1234.57, epicsParamName = S03_C05_VMON, epicsRecordName = S03:C05:VMON\n");
    EXPECT_EQ(reportOf(*power),
              "          Param = Pw, Mode = RW, On state = On, Off state = Off, Value = 1, "
              "epicsParamName = S03_C05_PW, epicsRecordName = S03:C05:PW\n");
    EXPECT_EQ(reportOf(*status),
              "          Param = Status, Mode  = RO, Value = 4294967295, "
              "epicsParamName = S03_C05_STATUS, epicsRecordName = S03:C05:STATUS\n");
    EXPECT_EQ(reportOf(*count),
              "          Param = Count, Mode  = RW, Value = -12, "
              "epicsParamName = S03_C05_COUNT, epicsRecordName = S03:C05:COUNT\n");
    hvsim::clearCalls();
    EXPECT_EQ(reportOf(*kill),
              "          Param = Kill, Mode  = WO, Minval = 0, Maxval = 0, Units = , Value = 0, "
              "epicsParamName = S03_C05_KILL, epicsRecordName = S03:C05:KILL\n");
    EXPECT_THAT(hvsim::callStrings(), IsEmpty());
}

// Values the crate refuses to read: each report line shows its value
// unreadable, and one line on standard error per item names its place and
// the wrapper's text.  A write-only item reads nothing and keeps its 0.
TEST_F(ChannelParameterTest, FailedReadShowsTheValueUnreadableAndNamesThePlace)
{
    const int32_t handle = channelWith({numeric("V0Set", hvsim::modeRW, 1, 0, 10, 2, 0),
                                        onOff("Pw"), ofType("Status", 2, hvsim::modeRO, 3),
                                        ofType("Count", 4), numeric("Kill", hvsim::modeWO, 5)});
    const auto voltage = IChannelParameterNumeric::create(handle, 3, 5, "V0Set", 2);
    const auto power = IChannelParameterOnOff::create(handle, 3, 5, "Pw", 2);
    const auto status = IChannelParameterChStatus::create(handle, 3, 5, "Status", 0);
    const auto count = IChannelParameterBinary::create(handle, 3, 5, "Count", 2);
    const auto kill = IChannelParameterNumeric::create(handle, 3, 5, "Kill", 1);
    EXPECT_EQ(voltage->getPlace(), "slot 3, channel 5, parameter 'V0Set'");
    EXPECT_EQ(count->getPlace(), "slot 3, channel 5, parameter 'Count'");
    hvsim::addFault(faultOf("CAENHV_GetChParam", hvsim::resultDown, "Cannot connect"));

    testing::internal::CaptureStderr();
    std::string report;
    for (const std::string &line : {reportOf(*voltage), reportOf(*power), reportOf(*status),
                                    reportOf(*count), reportOf(*kill)}) {
        report += line;
    }
    const std::string err = testing::internal::GetCapturedStderr();

    std::string expectedErr;
    for (const char *name : {"V0Set", "Pw", "Status", "Count"}) {
        expectedErr += std::string("Crate information: slot 3, channel 5, parameter '") + name +
                       "' unreadable: CAENHV_GetChParam failed: Cannot connect\n";
    }
    EXPECT_EQ(err, expectedErr);
    EXPECT_EQ(report,
              "          Param = V0Set, Mode  = RW, Minval = 0, Maxval = 10, Units = V, "
              "Value = unreadable, epicsParamName = S03_C05_V0SET, "
              "epicsRecordName = S03:C05:V0SET\n"
              "          Param = Pw, Mode = RW, On state = On, Off state = Off, "
              "Value = unreadable, epicsParamName = S03_C05_PW, epicsRecordName = S03:C05:PW\n"
              "          Param = Status, Mode  = RO, Value = unreadable, "
              "epicsParamName = S03_C05_STATUS, epicsRecordName = S03:C05:STATUS\n"
              "          Param = Count, Mode  = RW, Value = unreadable, "
              "epicsParamName = S03_C05_COUNT, epicsRecordName = S03:C05:COUNT\n"
              "          Param = Kill, Mode  = WO, Minval = 0, Maxval = 0, Units = , Value = 0, "
              "epicsParamName = S03_C05_KILL, epicsRecordName = S03:C05:KILL\n");
}

}  // namespace
}  // namespace modeltest
