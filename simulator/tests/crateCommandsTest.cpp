// Crate commands: the list a crate offers, the answers of CAENHV_ExecComm,
// and what Kill and ClearAlarm do to the channels.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr unsigned statusOn = 1u << 0, externalTrip = 1u << 6, externalDisable = 1u << 8,
                   internalTrip = 1u << 9;

// The names of one answer of CAENHV_GetExecCommList, as its count says.
std::vector<std::string> commandList(int handle, int &result)
{
    ushort count = 0;
    char *names = nullptr;
    result = CAENHV_GetExecCommList(handle, &count, &names);
    std::vector<std::string> list;
    if (result != 0) {
        return list;
    }
    const auto buffer = freed(names);
    for (const char *name = buffer.get(); list.size() < count; name += std::strlen(name) + 1) {
        list.emplace_back(name);
    }
    return list;
}

// A crate of one board without the live model: two channels with Pw, VMon
// and Status.
hvsim::CrateDescription stillCrate(std::vector<std::string> commands)
{
    using namespace hvsim::build;
    hvsim::Board board;
    board.model = "A1536";
    for (int ch = 0; ch < 2; ++ch) {
        board.channels.push_back({numeric("V0Set", hvsim::modeRW, 100, 0, 3000, 2),
                                  numeric("VMon", hvsim::modeRO, 100, 0, 3000, 2),
                                  ofType("Status", hvsim::typeChStatus, hvsim::modeRO, statusOn),
                                  onOff("Pw", hvsim::modeRW, 1)});
    }
    hvsim::CrateDescription crate;
    crate.slots = {board};
    crate.commands = std::move(commands);
    return crate;
}

TEST_F(SimulatorTest, TheCrateListsItsCommandsBackToBack)
{
    int result = -1;
    EXPECT_THAT(commandList(handle, result), ElementsAre("Kill", "ClearAlarm", "Format"));
    EXPECT_EQ(result, 0);
    serve(stillCrate({}));
    EXPECT_THAT(commandList(handle, result), IsEmpty());
    EXPECT_EQ(result, 0);
    ushort count = 0;
    EXPECT_EQ(CAENHV_GetExecCommList(handle, &count, nullptr), hvsim::resultInvalidParameter);
}

TEST_F(SimulatorTest, ADescriptionNamesTheCommandsItsCrateLists)
{
    const hvsim::CrateDescription crate = hvsim::parseCrate(R"({"commands": ["Kill", "EnMsg"]})");
    EXPECT_THAT(crate.commands, ElementsAre("Kill", "EnMsg"));
    EXPECT_THAT(hvsim::parseCrate("{}").commands, ElementsAre("Kill", "ClearAlarm", "Format"));
    EXPECT_THAT(hvsim::parseCrate(R"({"commands": []})").commands, IsEmpty());
    for (const char *bad : {R"({"commands": "Kill"})", R"({"commands": [""]})",
                            R"({"commands": [3]})"}) {
        EXPECT_THROW(hvsim::parseCrate(bad), std::runtime_error) << bad;
    }
}

struct CommandCase {
    const char *command;
    int result;
    const char *text;
};

TEST_F(SimulatorTest, ExecCommAnswersByWhatTheCrateListsAndCarriesOut)
{
    serve(stillCrate({"Kill", "ClearAlarm", "Format"}));
    const CommandCase cases[] = {
        {"ClearAlarm", hvsim::resultOk, "Command successful"},
        {"Format", hvsim::resultNotYetImplemented, "Not yet implemented"},
        {"kill", hvsim::resultExecNotFound, "Execute command not found"},
        {"RS232CmdOff", hvsim::resultExecNotFound, "Execute command not found"},
        {nullptr, hvsim::resultInvalidParameter, "Function parameter not valid"},
        {"Kill", hvsim::resultOk, "Command successful"},
    };
    for (const CommandCase &c : cases) {
        EXPECT_EQ(CAENHV_ExecComm(handle, c.command), c.result) << (c.command ? c.command : "null");
        EXPECT_THAT(error(), HasSubstr(c.text));
    }
    serve(stillCrate({"ClearAlarm"}));
    EXPECT_EQ(CAENHV_ExecComm(handle, "Kill"), hvsim::resultExecNotFound);
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 1) << "an unlisted command does nothing";
}

TEST_F(SimulatorTest, KillSwitchesEveryChannelOffAndKeepsTheValuesOfAStillCrate)
{
    serve(stillCrate({"Kill"}));
    ASSERT_EQ(CAENHV_ExecComm(handle, "Kill"), 0);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(hvsim::channelValue(0, ch, "Pw"), 0);
        EXPECT_EQ(hvsim::channelValue(0, ch, "VMon"), 100) << "nothing models the output";
    }
}

TEST_F(SimulatorTest, AFaultOnExecCommAnswersAndRunsNothing)
{
    serve(stillCrate({"Kill"}));
    hvsim::Fault fault;
    fault.call = "CAENHV_ExecComm";
    fault.result = hvsim::resultCommunicationError;
    fault.times = 1;
    hvsim::addFault(fault);
    EXPECT_EQ(CAENHV_ExecComm(handle, "Kill"), hvsim::resultCommunicationError);
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 1);
    EXPECT_EQ(CAENHV_ExecComm(handle, "Kill"), 0);
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 0);
}

using LiveCommands = ManualClockTest;

// Every channel of the default crate: off, its output at 0 at once (not
// ramping down at RDWn), drawing nothing, its on and ramping bits clear.
TEST_F(LiveCommands, KillDropsEveryOutputOfTheLiveCrateAtOnce)
{
    const ushort channel = 2;
    const unsigned on = 1;
    ASSERT_EQ(CAENHV_SetChParam(handle, 0, "Pw", 1, &channel, const_cast<unsigned *>(&on)), 0);
    at(2);  // slot 0 channel 2 ramping up
    ASSERT_GT(hvsim::channelValue(0, 2, "VMon"), 0);
    ASSERT_EQ(CAENHV_ExecComm(handle, "Kill"), 0);
    const hvsim::CrateDescription crate = hvsim::crate();
    for (std::size_t slot = 0; slot < crate.slots.size(); ++slot) {
        if (!crate.slots[slot]) {
            continue;
        }
        for (std::size_t ch = 0; ch < crate.slots[slot]->channels.size(); ++ch) {
            const int s = static_cast<int>(slot), c = static_cast<int>(ch);
            EXPECT_EQ(hvsim::channelValue(s, c, "Pw"), 0) << slot << "/" << ch;
            EXPECT_EQ(hvsim::channelValue(s, c, "VMon"), 0) << slot << "/" << ch;
            EXPECT_EQ(hvsim::channelValue(s, c, "IMon"), 0) << slot << "/" << ch;
            const auto status = static_cast<unsigned>(hvsim::channelValue(s, c, "Status"));
            EXPECT_EQ(status & 0x7u, 0u) << slot << "/" << ch;
        }
    }
    at(10);
    EXPECT_EQ(hvsim::channelValue(0, 2, "VMon"), 0) << "killed channels stay off";
}

// The default crate's slot 1 channel 5 starts tripped.  ClearAlarm clears
// the latched trip bits of every channel, keeps the others and switches
// nothing on.
TEST_F(LiveCommands, ClearAlarmClearsTheLatchedTripsAndSwitchesNothingOn)
{
    hvsim::setChannelValue(0, 1, "Status", externalTrip | externalDisable);
    ASSERT_EQ(static_cast<unsigned>(hvsim::channelValue(1, 5, "Status")) & internalTrip,
              internalTrip);
    ASSERT_EQ(CAENHV_ExecComm(handle, "ClearAlarm"), 0);
    EXPECT_EQ(static_cast<unsigned>(hvsim::channelValue(1, 5, "Status")) & internalTrip, 0u);
    EXPECT_EQ(hvsim::channelValue(1, 5, "Pw"), 0);
    const auto word = static_cast<unsigned>(hvsim::channelValue(0, 1, "Status"));
    EXPECT_EQ(word & (externalTrip | externalDisable), externalDisable);
}

}  // namespace
