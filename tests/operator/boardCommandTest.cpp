// boardCommandTest.cpp - whole-board commands: which boards get them, their
// names and limits, and that one write is one CAENHV_SetChParam with the full
// channel list that the crate applies to every channel or to none.
#include <cmath>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boardCommand.h"
#include "crateLayoutModel.h"
#include "driverSupport.h"
#include "operatorSupport.h"

using drivertest::numeric;
using drivertest::onOff;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

std::vector<hvsim::Parameter> settings(float v0Max = 3000, unsigned v0Mode = hvsim::modeRW)
{
    return {numeric("V0Set", v0Mode, 100, 0, v0Max),
            numeric("I0Set", hvsim::modeRW, 50, 0, 200, 1, -6), onOff("Pw", hvsim::modeRW, false)};
}

// A crate without the live model, so that only the commands change values:
//   slot 0: three channels with V0Set (one of them limited to 2000 V), I0Set, Pw
//   slot 1: two channels, the second without I0Set
//   slot 2: one channel whose V0Set is read-only
//   slot 3: a board without channels
//   slot 4: two channels with V0Set in different units
hvsim::CrateDescription commandCrate()
{
    using drivertest::board;
    auto withoutI0Set = settings();
    withoutI0Set.erase(withoutI0Set.begin() + 1);
    return drivertest::crateWith(
        {}, {board("A1536", {}, {settings(), settings(2000), settings()}),
             board("A1536", {}, {settings(), withoutI0Set}),
             board("A1536", {}, {settings(3000, hvsim::modeRO)}),
             board("A1834", {numeric("Temp", hvsim::modeRO, 30, 0, 100, 4)}, {}),
             board("A7032", {},
                   {{numeric("V0Set", hvsim::modeRW, 1, 0, 8, 2, 3)},
                    {numeric("V0Set", hvsim::modeRW, 1, 0, 8000, 2, 0)}})});
}

class WholeBoard : public testing::Test {
protected:
    void SetUp() override
    {
        hvsim::useCrate(commandCrate());
        model = optest::quietModel();
        layout = layoutOf(*model.crate);
    }

    BoardCommands commandsOf(size_t slot) const
    {
        for (const BoardLayout &board : layout.boards) {
            if (board.slot == slot) {
                return makeBoardCommands(model.handle, board);
            }
        }
        throw std::runtime_error("no board in slot " + std::to_string(slot));
    }

    static std::vector<std::string> recordNames(const BoardCommands &commands)
    {
        std::vector<std::string> names;
        for (const auto &command : commands.onOffs) {
            names.push_back(command->getEpicsRecordName());
        }
        for (const auto &command : commands.numerics) {
            names.push_back(command->getEpicsRecordName());
        }
        return names;
    }

    optest::Model model;
    CrateLayout layout;
};

TEST_F(WholeBoard, OnlyForSettingsEveryChannelHasWritableInTheSameUnits)
{
    const struct {
        size_t slot;
        std::vector<std::string> names;
    } cases[] = {
        {0, {"S00:ALL:PW", "S00:ALL:V0SET", "S00:ALL:I0SET"}},
        {1, {"S01:ALL:PW", "S01:ALL:V0SET"}},
        {2, {"S02:ALL:PW", "S02:ALL:I0SET"}},
        {3, {}},
        {4, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(recordNames(commandsOf(c.slot)), c.names) << "slot " << c.slot;
    }
}

// A channel whose limits make no range (not finite, or the lower above the
// upper) leaves the board's common range unknown: no command of that
// setting.  A range of one value is one.
TEST(WholeBoardPlan, NoNumericCommandWhereAChannelHasNoRange)
{
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    const struct {
        float min, max;
        bool command;
    } cases[] = {
        {0, 3000, true}, {5, 5, true},     {nan, 3000, false}, {0, nan, false},
        {0, inf, false}, {-inf, 0, false}, {10, 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + " to " + std::to_string(c.max));
        BoardLayout board;
        for (size_t number = 0; number < 2; ++number) {
            LayoutItem v0Set;
            v0Set.kind = ItemKind::number;
            v0Set.param = "V0Set";
            v0Set.recordName = "S00:C0" + std::to_string(number) + ":V0SET";
            v0Set.mode = "RW";
            v0Set.units = "V";
            v0Set.min = number == 0 ? c.min : 0;
            v0Set.max = number == 0 ? c.max : 3000;
            board.channels.push_back({number, {v0Set}});
        }
        const std::vector<BoardCommandPlan> plans = boardCommandPlans(board);
        EXPECT_EQ(plans.size(), c.command ? 1u : 0u);
    }
}

TEST_F(WholeBoard, NamesModeAndTheLimitsEveryChannelAccepts)
{
    const BoardCommands commands = commandsOf(0);
    ASSERT_EQ(commands.numerics.size(), 2u);
    const BoardCommandNumeric &v0Set = commands.numerics[0];
    EXPECT_EQ(v0Set->getEpicsParamName(), "S00_ALL_V0SET");
    EXPECT_EQ(v0Set->getEpicsDesc(), "'Slot 0, all channels, V0Set (WO)'");
    EXPECT_EQ(v0Set->getMode(), "WO");
    EXPECT_EQ(v0Set->getUnits(), "V");
    EXPECT_EQ(v0Set->getMinVal(), 0.0f);
    EXPECT_EQ(v0Set->getMaxVal(), 2000.0f);
    EXPECT_EQ(v0Set->getPlace(), "slot 0, all channels, parameter 'V0Set'");
    EXPECT_EQ(commands.numerics[1]->getUnits(), "uA");
    ASSERT_EQ(commands.onOffs.size(), 1u);
    EXPECT_EQ(commands.onOffs[0]->getEpicsParamName(), "S00_ALL_PW");
    EXPECT_EQ(commands.onOffs[0]->getOnState(), "On");
    EXPECT_EQ(commands.onOffs[0]->getOffState(), "Off");
}

TEST_F(WholeBoard, AWriteIsOneCallWithTheFullListAndTheValueForEachChannel)
{
    const BoardCommands commands = commandsOf(0);
    hvsim::clearCalls();
    commands.numerics[0]->setVal(1234.5f);
    commands.onOffs[0]->setVal(1);
    EXPECT_THAT(hvsim::callStrings(),
                ElementsAre("CAENHV_SetChParam(h=" + std::to_string(model.handle) +
                                ", slot=0, ch=0, par=\"V0Set\", n=3, value=1234.5,1234.5,1234.5)",
                            "CAENHV_SetChParam(h=" + std::to_string(model.handle) +
                                ", slot=0, ch=0, par=\"Pw\", n=3, value=1,1,1)"));
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(hvsim::channelValue(0, channel, "V0Set"), 1234.5) << channel;
        EXPECT_EQ(hvsim::channelValue(0, channel, "Pw"), 1) << channel;
    }
    EXPECT_EQ(hvsim::channelValue(1, 0, "V0Set"), 100) << "another board";
}

TEST_F(WholeBoard, AReadIsZeroWithoutACall)
{
    const BoardCommands commands = commandsOf(0);
    hvsim::clearCalls();
    EXPECT_EQ(commands.numerics[0]->getVal(), 0.0f);
    EXPECT_EQ(commands.onOffs[0]->getVal(), 0u);
    EXPECT_TRUE(hvsim::calls().empty());
}

// A value one channel refuses (2500 V is beyond the 2000 V of channel 1),
// or a crate that refuses the call: the error names the call and the
// crate's text, and no channel changes.
TEST_F(WholeBoard, ARefusalThrowsAndLeavesEveryChannelAsItWas)
{
    const BoardCommands commands = commandsOf(0);
    try {
        commands.numerics[0]->setVal(2500);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()),
                  "CAENHV_SetChParam failed: " + hvsim::resultText(hvsim::resultOutOfRange));
    }
    hvsim::Fault fault;
    fault.call = "CAENHV_SetChParam";
    fault.result = hvsim::resultTimeError;
    fault.error = "Communication time-out";
    hvsim::addFault(fault);
    EXPECT_THROW(
        {
            try {
                commands.onOffs[0]->setVal(1);
            } catch (const std::runtime_error &e) {
                EXPECT_THAT(e.what(),
                            HasSubstr("CAENHV_SetChParam failed: Communication time-out"));
                throw;
            }
        },
        std::runtime_error);
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(hvsim::channelValue(0, channel, "V0Set"), 100) << channel;
        EXPECT_EQ(hvsim::channelValue(0, channel, "Pw"), 0) << channel;
    }
}

}  // namespace
