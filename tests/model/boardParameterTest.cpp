// Board parameters: names, further properties, values, modes, failures and
// report lines.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SimulatedCrate.h"
#include "naming.h"

namespace modeltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BoardParameterTest : public ModelTest {
protected:
    // Logs in to a crate whose slot 1 holds a board with these parameters.
    int32_t boardWith(std::vector<hvsim::Parameter> parameters)
    {
        hvsim::useCrate(crate({std::nullopt, board("A1535", "a", std::move(parameters))}));
        const int32_t handle = logIn();
        hvsim::clearCalls();
        return handle;
    }
};

TEST_F(BoardParameterTest, NamesCarryTheSlotAndTheCompactedName)
{
    const struct {
        size_t slot;
        const char *name;
        uint32_t mode;
        const char *paramName, *recordName, *desc;
    } cases[] = {
        {5, "BdStatus", 0, "S05_BDSTATUS", "S05:BDSTATUS", "'Slot 5, BdStatus (RO)'"},
        {12, "HV Max", 2, "S12_HVMAX", "S12:HVMAX", "'Slot 12, HV Max (RW)'"},
        {0, "clr Alarm", 1, "S00_CLRALARM", "S00:CLRALARM", "'Slot 0, clr Alarm (WO)'"},
        {123, "Temp", 9, "S123_TEMP", "S123:TEMP", "'Slot 123, Temp (?)'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BoardParameterChStatus parameter =
            IBoardParameterChStatus::create(0, c.slot, c.name, c.mode);
        EXPECT_EQ(parameter->getEpicsParamName(), c.paramName);
        EXPECT_EQ(parameter->getEpicsRecordName(), c.recordName);
        EXPECT_EQ(parameter->getEpicsDesc(), c.desc);
        EXPECT_EQ(parameter->getMode(), processMode(c.mode));
    }
    EXPECT_THAT(hvsim::callStrings(), IsEmpty());
}

TEST_F(BoardParameterTest, NumericAsksForLimitsAndUnitInOrder)
{
    const int32_t handle = boardWith({numeric("HVMax", hvsim::modeRO, 0, -10.5f, 3500, 2, 3)});
    const BoardParameterNumeric parameter =
        IBoardParameterNumeric::create(handle, 1, "HVMax", hvsim::modeRO);

    EXPECT_EQ(parameter->getMinVal(), -10.5f);
    EXPECT_EQ(parameter->getMaxVal(), 3500.0f);
    EXPECT_EQ(parameter->getUnits(), "kV");
    EXPECT_THAT(hvsim::callStrings(),
                ElementsAre("CAENHV_GetBdParamProp(h=0, slot=1, par=\"HVMax\", prop=\"Minval\")",
                            "CAENHV_GetBdParamProp(h=0, slot=1, par=\"HVMax\", prop=\"Maxval\")",
                            "CAENHV_GetBdParamProp(h=0, slot=1, par=\"HVMax\", prop=\"Unit\")",
                            "CAENHV_GetBdParamProp(h=0, slot=1, par=\"HVMax\", prop=\"Exp\")"));
}

TEST_F(BoardParameterTest, UnitTextFollowsCodeAndExponent)
{
    const struct {
        uint16_t unit;
        int8_t exp;
        const char *units;
    } cases[] = {{2, 0, "V"}, {1, -6, "uA"}, {0, 3, ""}, {0, 0, ""}, {12, 3, "???"}};
    for (const auto &c : cases) {
        SCOPED_TRACE("unit " + std::to_string(c.unit) + ", exp " + std::to_string(c.exp));
        const int32_t handle = boardWith({numeric("X", hvsim::modeRW, 0, 0, 1, c.unit, c.exp)});
        EXPECT_EQ(IBoardParameterNumeric::create(handle, 1, "X", 2)->getUnits(), c.units);
    }
}

TEST_F(BoardParameterTest, OnOffStatesAreCutAtThirtyCharacters)
{
    const std::string thirty = "Interlock enabled by the front";
    ASSERT_EQ(thirty.size(), 30u);
    const int32_t handle = boardWith({onOff("Lock", hvsim::modeRW, 0, thirty + " panel", "Open")});
    const BoardParameterOnOff parameter = IBoardParameterOnOff::create(handle, 1, "Lock", 2);

    EXPECT_EQ(parameter->getOnState(), thirty);
    EXPECT_EQ(parameter->getOffState(), "Open");
    EXPECT_THAT(hvsim::callStrings(),
                ElementsAre("CAENHV_GetBdParamProp(h=0, slot=1, par=\"Lock\", prop=\"Onstate\")",
                            "CAENHV_GetBdParamProp(h=0, slot=1, par=\"Lock\", prop=\"Offstate\")"));
}

TEST_F(BoardParameterTest, FailedPropertyQueryThrowsFromTheConstructor)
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
        hvsim::CrateDescription description = crate({board("A", "a", {c.parameter})});
        hvsim::Fault fault =
            faultOf("CAENHV_GetBdParamProp", hvsim::resultPropNotFound, "No property");
        fault.property = c.property;
        description.faults = {fault};
        const Outcome built = tryBuildCrate(description);
        EXPECT_EQ(built.error, "CAENHV_GetBdParamProp failed: No property");
        EXPECT_EQ(built.crate, nullptr);
    }
}

TEST_F(BoardParameterTest, ModeDecidesWhetherTheCrateIsAsked)
{
    const struct {
        uint32_t mode;
        bool reads, writes;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {5, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const int32_t handle = boardWith({numeric("V", c.mode, 12.5f), ofType("S", 2, c.mode, 6)});
        const BoardParameterNumeric number = IBoardParameterNumeric::create(handle, 1, "V", c.mode);
        const BoardParameterChStatus status =
            IBoardParameterChStatus::create(handle, 1, "S", c.mode);
        hvsim::clearCalls();

        EXPECT_EQ(number->getVal(), c.reads ? 12.5f : 0.0f);
        EXPECT_EQ(status->getVal(), c.reads ? 6u : 0u);
        EXPECT_EQ(callsOf("CAENHV_GetBdParam").size(), c.reads ? 2u : 0u);
        number->setVal(20.25f);
        status->setVal(3);
        EXPECT_EQ(callsOf("CAENHV_SetBdParam").size(), c.writes ? 2u : 0u);
        EXPECT_EQ(hvsim::boardValue(1, "V"), c.writes ? 20.25 : 12.5);
        EXPECT_EQ(hvsim::boardValue(1, "S"), c.writes ? 3 : 6);
    }
}

TEST_F(BoardParameterTest, ValuesGoToTheBoardsSlot)
{
    const int32_t handle =
        boardWith({ofType("BdStatus", hvsim::typeBdStatus, hvsim::modeRW, 4294967295.0)});
    const BoardParameterBdStatus status = IBoardParameterBdStatus::create(handle, 1, "BdStatus", 2);

    EXPECT_EQ(status->getVal(), 4294967295u);
    status->setVal(0x80000001u);
    EXPECT_THAT(
        hvsim::callStrings(),
        ElementsAre("CAENHV_GetBdParam(h=0, slot=1, par=\"BdStatus\", n=1)",
                    "CAENHV_SetBdParam(h=0, slot=1, par=\"BdStatus\", n=1, value=2147483649)"));
}

TEST_F(BoardParameterTest, OnlyResultZeroCountsAsSuccess)
{
    const int32_t handle =
        boardWith({numeric("V", hvsim::modeRW, 1), onOff("P", hvsim::modeRW, 1)});
    const BoardParameterNumeric number = IBoardParameterNumeric::create(handle, 1, "V", 2);
    const BoardParameterOnOff power = IBoardParameterOnOff::create(handle, 1, "P", 2);
    for (const int result :
         {hvsim::resultReadError, hvsim::resultGetPropNotImpl, hvsim::resultNotGettable}) {
        SCOPED_TRACE("result " + std::to_string(result));
        hvsim::clearFaults();
        hvsim::addFault(faultOf("CAENHV_GetBdParam", result, "Read refused"));
        hvsim::addFault(faultOf("CAENHV_SetBdParam", result, "Write refused"));
        EXPECT_EQ(errorOf([&] { number->getVal(); }), "CAENHV_GetBdParam failed: Read refused");
        EXPECT_EQ(errorOf([&] { power->getVal(); }), "CAENHV_GetBdParam failed: Read refused");
        EXPECT_EQ(errorOf([&] { number->setVal(2); }), "CAENHV_SetBdParam failed: Write refused");
        EXPECT_EQ(errorOf([&] { power->setVal(0); }), "CAENHV_SetBdParam failed: Write refused");
    }
    hvsim::clearFaults();
    EXPECT_EQ(number->getVal(), 1.0f);
    power->setVal(0);
    EXPECT_EQ(power->getVal(), 0u);
}

TEST_F(BoardParameterTest, ReportLinesDifferByKind)
{
    const int32_t handle = boardWith({numeric("HV Max", hvsim::modeRO, 0, 0.5f, 1234567, 2, 0),
                                      onOff("Lock", hvsim::modeRW, 1, "Closed", "Open"),
                                      ofType("ChStatus", hvsim::typeChStatus, hvsim::modeRO, 17),
                                      ofType("Clear", hvsim::typeBdStatus, hvsim::modeWO, 3)});
    const BoardParameterNumeric number = IBoardParameterNumeric::create(handle, 1, "HV Max", 0);
    const BoardParameterOnOff lock = IBoardParameterOnOff::create(handle, 1, "Lock", 2);
    const BoardParameterChStatus status = IBoardParameterChStatus::create(handle, 1, "ChStatus", 0);
    const BoardParameterBdStatus clear = IBoardParameterBdStatus::create(handle, 1, "Clear", 1);
    hvsim::clearCalls();

    EXPECT_EQ(reportOf(*number),
              "        Param = HV Max, Mode  = RO, Minval = 0.5, Maxval = 1.23457e+06, Units  = V, "
              "epicsParamName = S01_HVMAX, epicsRecordName = S01:HVMAX\n");
    EXPECT_EQ(reportOf(*lock),
              "        Param = Lock,  Mode = RW,  On state = Closed,  Off state = Open, "
              "epicsParamName = S01_LOCK, epicsRecordName = S01:LOCK\n");
    EXPECT_THAT(hvsim::callStrings(), IsEmpty());
    EXPECT_EQ(reportOf(*status),
              "        Param = ChStatus, Mode = RO, Value = 17, epicsParamName = S01_CHSTATUS, "
              "epicsRecordName = S01:CHSTATUS\n");
    EXPECT_EQ(reportOf(*clear),
              "        Param = Clear, Mode = WO, Value = 0, epicsParamName = S01_CLEAR, "
              "epicsRecordName = S01:CLEAR\n");
    EXPECT_EQ(hvsim::callStrings().size(), 1u);
}

// A status word the crate refuses to read: its report line shows it
// unreadable, and one line on standard error names its place and the
// wrapper's text.
TEST_F(BoardParameterTest, FailedReadShowsTheValueUnreadableAndNamesThePlace)
{
    const int32_t handle = boardWith({ofType("ChStatus", hvsim::typeChStatus, hvsim::modeRO, 17),
                                      ofType("Bd St", hvsim::typeBdStatus, hvsim::modeRW, 2)});
    const BoardParameterChStatus status = IBoardParameterChStatus::create(handle, 1, "ChStatus", 0);
    const BoardParameterBdStatus board = IBoardParameterBdStatus::create(handle, 1, "Bd St", 2);
    EXPECT_EQ(status->getPlace(), "slot 1, parameter 'ChStatus'");
    EXPECT_EQ(board->getPlace(), "slot 1, parameter 'Bd St'");
    hvsim::addFault(faultOf("CAENHV_GetBdParam", hvsim::resultTimeError, "Time out"));

    testing::internal::CaptureStderr();
    std::string report = reportOf(*status);
    report += reportOf(*board);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Crate information: slot 1, parameter 'ChStatus' unreadable: CAENHV_GetBdParam "
              "failed: Time out\n"
              "Crate information: slot 1, parameter 'Bd St' unreadable: CAENHV_GetBdParam "
              "failed: Time out\n");
    EXPECT_EQ(report, "        Param = ChStatus, Mode = RO, Value = unreadable, "
                      "epicsParamName = S01_CHSTATUS, epicsRecordName = S01:CHSTATUS\n"
                      "        Param = Bd St, Mode = RW, Value = unreadable, "
                      "epicsParamName = S01_BDST, epicsRecordName = S01:BDST\n");

    hvsim::clearFaults();
    EXPECT_THAT(reportOf(*status), testing::HasSubstr(", Value = 17, "));
}

}  // namespace
}  // namespace modeltest
