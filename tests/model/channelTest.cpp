// Channels: parameter discovery, the console line and the report block.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SimulatedCrate.h"

namespace modeltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

template <typename Parameters> std::vector<std::string> paramNames(const Parameters &parameters)
{
    std::vector<std::string> names;
    for (const auto &parameter : parameters) {
        names.push_back(parameter->getEpicsParamName());
    }
    return names;
}

const char emptyChannelBlock[] = "      Slot = 2, Channel = 0\n"
                                 "        Number of Numeric parameters: 0\n"
                                 "        Number of OnOff parameters: 0\n"
                                 "        Number of ChStatus parameters: 0\n"
                                 "        Number of Binary parameters: 0\n";

class ChannelTest : public ModelTest {
protected:
    // Serves a crate whose slot 2 holds a board with one channel of these
    // parameters, and logs in.
    int32_t channelWith(std::vector<hvsim::Parameter> parameters)
    {
        hvsim::useCrate(
            crate({std::nullopt, std::nullopt, board("A1535", "a", {}, {std::move(parameters)})}));
        const int32_t handle = logIn();
        hvsim::clearCalls();
        return handle;
    }

    // Builds channel 0 of slot 2, capturing the console.
    Channel buildChannel(int32_t handle)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Channel channel;
        try {
            channel = IChannel::create(handle, 2, 0);
        } catch (const std::runtime_error &error) {
            thrown = error.what();
        }
        err = testing::internal::GetCapturedStderr();
        out = testing::internal::GetCapturedStdout();
        return channel;
    }

    std::string out, err, thrown;
};

TEST_F(ChannelTest, ConsoleLineCarriesTheSlotButNotTheChannel)
{
    const int32_t handle = channelWith({numeric("V0Set")});
    const Channel channel = buildChannel(handle);

    EXPECT_EQ(out, consoleLine("GetChannelParams", "CAENHV_GetChParamInfo (slot = 2) : ") + "\n");
    EXPECT_EQ(hvsim::callStrings().at(0), "CAENHV_GetChParamInfo(h=0, slot=2, ch=0)");
    EXPECT_THAT(lines(reportOf(*channel)).at(0), "      Slot = 2, Channel = 0");
}

TEST_F(ChannelTest, UnavailableListGivesAnEmptyChannel)
{
    const struct {
        const char *what;
        std::optional<hvsim::Fault> fault;
        std::optional<hvsim::RawAnswer> answer;
        std::string line;
    } cases[] = {
        {"failed listing",
         faultOf("CAENHV_GetChParamInfo", hvsim::resultInvalidParameter, "No channel"),
         std::nullopt,
         consoleLine("GetChannelParams", "CAENHV_GetChParamInfo (slot = 2) : ", "No channel", 26)},
        {"listing of no names", std::nullopt,
         hvsim::RawAnswer{"CAENHV_GetChParamInfo", 2, 0, "", 0},
         consoleLine("GetChannelParams", "CAENHV_GetChParamInfo (slot = 2) : ")},
        {"negative count", std::nullopt,
         hvsim::RawAnswer{"CAENHV_GetChParamInfo", 2, 0, nameFields({"V0Set", ""}), -3},
         consoleLine("GetChannelParams", "CAENHV_GetChParamInfo (slot = 2) : ")},
        {"first field empty", std::nullopt,
         hvsim::RawAnswer{"CAENHV_GetChParamInfo", 2, 0, nameFields({"", "V0Set"}), 2},
         consoleLine("GetChannelParams", "CAENHV_GetChParamInfo (slot = 2) : ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t handle = channelWith({numeric("V0Set")});
        if (c.fault) {
            hvsim::addFault(*c.fault);
        }
        if (c.answer) {
            hvsim::setRawAnswer(*c.answer);
        }
        const Channel channel = buildChannel(handle);

        EXPECT_EQ(out, c.line + "\n");
        EXPECT_EQ(reportOf(*channel), emptyChannelBlock);
        EXPECT_EQ(hvsim::callStrings().size(), 1u);
        EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
    }
}

TEST_F(ChannelTest, WalkTakesAtMostTheCountAndStopsAtAnEmptyName)
{
    const struct {
        const char *what;
        std::vector<std::string> fields;
        int count;
        std::vector<std::string> created;
    } cases[] = {
        {"empty third name, count 5", {"A", "B", "", "C", "D"}, 5, {"S02_C00_A", "S02_C00_B"}},
        {"count below the names", {"A", "B", "C"}, 2, {"S02_C00_A", "S02_C00_B"}},
        {"count of all names", {"A", "B", "C"}, 3, {"S02_C00_A", "S02_C00_B", "S02_C00_C"}},
        {"a name that fills its field",
         {"ABCDEFGHIJ", "D"},
         2,
         {"S02_C00_ABCDEFGHIJ", "S02_C00_D"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t handle = channelWith({ofType("A", 4), ofType("B", 4), ofType("C", 4),
                                            ofType("D", 4), ofType("ABCDEFGHIJ", 4)});
        hvsim::setRawAnswer({"CAENHV_GetChParamInfo", 2, 0, nameFields(c.fields), c.count});
        const Channel channel = buildChannel(handle);

        EXPECT_EQ(paramNames(channel->getChannelParameterBinaries()), c.created);
        EXPECT_EQ(callsOf("CAENHV_GetChParamProp").size(), 2 * c.created.size());
        EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
    }
}

TEST_F(ChannelTest, ParametersGoToTheVectorOfTheirKindInListOrder)
{
    const int32_t handle = channelWith(
        {numeric("V0Set"), onOff("Pw"), numeric("I0Set"), ofType("Status", 2), ofType("Count", 4)});
    const Channel channel = buildChannel(handle);

    EXPECT_THAT(paramNames(channel->getChannelParameterNumerics()),
                ElementsAre("S02_C00_V0SET", "S02_C00_I0SET"));
    EXPECT_THAT(paramNames(channel->getChannelParameterOnOffs()), ElementsAre("S02_C00_PW"));
    EXPECT_THAT(paramNames(channel->getChannelParameterChStatuses()),
                ElementsAre("S02_C00_STATUS"));
    EXPECT_THAT(paramNames(channel->getChannelParameterBinaries()), ElementsAre("S02_C00_COUNT"));
    const std::vector<std::string> calls = hvsim::callStrings();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_THAT(
        std::vector<std::string>(calls.begin() + 1, calls.begin() + 3),
        ElementsAre("CAENHV_GetChParamProp(h=0, slot=2, ch=0, par=\"V0Set\", prop=\"Type\")",
                    "CAENHV_GetChParamProp(h=0, slot=2, ch=0, par=\"V0Set\", prop=\"Mode\")"));
}

TEST_F(ChannelTest, UnsupportedTypeIsReportedAndSkipped)
{
    const int32_t handle = channelWith({ofType("BdSt", hvsim::typeBdStatus), numeric("V0Set"),
                                        ofType("Name", hvsim::typeString), onOff("Pw")});
    const Channel channel = buildChannel(handle);

    const std::vector<std::string> errors = lines(err);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], testing::EndsWith("'BdSt'. Unsupported type = 3"));
    EXPECT_THAT(errors[1], testing::EndsWith("'Name'. Unsupported type = 5"));
    EXPECT_EQ(channel->getChannelParameterNumerics().size(), 1u);
    EXPECT_EQ(channel->getChannelParameterOnOffs().size(), 1u);
}

TEST_F(ChannelTest, FailedTypeOrModeQueryThrowsAndReleasesTheList)
{
    for (const char *property : {"Type", "Mode"}) {
        SCOPED_TRACE(property);
        const int32_t handle = channelWith({numeric("V0Set"), numeric("I0Set")});
        hvsim::Fault fault = faultOf("CAENHV_GetChParamProp", hvsim::resultParNotFound, "Unknown");
        fault.parameter = "I0Set";
        fault.property = property;
        hvsim::addFault(fault);
        const Channel channel = buildChannel(handle);

        EXPECT_EQ(channel, nullptr);
        EXPECT_EQ(thrown, "CAENHV_GetChParamProp failed: Unknown");
        EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
    }
}

TEST_F(ChannelTest, BlockListsEveryKindWithItsCount)
{
    const int32_t handle =
        channelWith({numeric("V0Set", 2, 10, 0, 100, 2, 0), ofType("Status", 2, 0, 1)});
    const Channel channel = buildChannel(handle);

    EXPECT_EQ(reportOf(*channel),
              "      Slot = 2, Channel = 0\n"
              "        Number of Numeric parameters: 1\n"
              "          Param = V0Set, Mode  = RW, Minval = 0, Maxval = 100, Units = V, "
              "Value = 10, epicsParamName = S02_C00_V0SET, epicsRecordName = S02:C00:V0SET\n"
              "        Number of OnOff parameters: 0\n"
              "        Number of ChStatus parameters: 1\n"
              "          Param = Status, Mode  = RO, Value = 1, epicsParamName = S02_C00_STATUS, "
              "epicsRecordName = S02:C00:STATUS\n"
              "        Number of Binary parameters: 0\n");
}

}  // namespace
}  // namespace modeltest
