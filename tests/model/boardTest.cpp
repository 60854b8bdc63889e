// The crate map, the boards built from it, and their parameter discovery.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SimulatedCrate.h"

namespace modeltest {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;

std::string summaryLine(const Board &board)
{
    std::ostringstream os;
    board->printBoardInfo(os);
    return os.str();
}

template <typename Parameters> std::vector<std::string> paramNames(const Parameters &parameters)
{
    std::vector<std::string> names;
    for (const auto &parameter : parameters) {
        names.push_back(parameter->getEpicsParamName());
    }
    return names;
}

class BoardTest : public ModelTest {};

TEST_F(BoardTest, CrateMapWithoutSlotsGivesNoBoards)
{
    const Outcome built = buildCrate(crate({}));

    EXPECT_THAT(built.crate->getBoards(), IsEmpty());
    EXPECT_EQ(lines(built.out).at(2), consoleLine("GetCrateMap", "CAENHV_GetCrateMap: "));
    EXPECT_THAT(reportOf(*built.crate), testing::HasSubstr("  Number of slots  : 0\n"));
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

TEST_F(BoardTest, BoardsKeepTheirCrateMapPositionAndTheirOwnTexts)
{
    hvsim::Board first = board("A1535", "24 Ch 3.5KV");
    first.serial = 0;
    first.fwMajor = 1;
    first.fwMinor = 0;
    hvsim::Board fourth = board("A1833BP", "", {}, {{}});
    fourth.serial = 65535;
    fourth.fwMajor = 2;
    fourth.fwMinor = 10;
    hvsim::Board sixth = board("A1520PE", "12 Ch 500V Neg", {}, {{}, {}, {}});
    sixth.serial = 1234;
    sixth.fwMajor = 255;
    sixth.fwMinor = 5;
    const Outcome built = buildCrate(
        crate({first, std::nullopt, std::nullopt, fourth, std::nullopt, sixth, std::nullopt}));

    const std::vector<Board> boards = built.crate->getBoards();
    ASSERT_EQ(boards.size(), 3u);
    EXPECT_EQ(summaryLine(boards[0]),
              "    Slot: 0, Model: A1535, Description: 24 Ch 3.5KV, Number of channels: 0, "
              "Serial Number: 0, Firmware release: 1.0\n");
    EXPECT_EQ(summaryLine(boards[1]),
              "    Slot: 3, Model: A1833BP, Description: , Number of channels: 1, "
              "Serial Number: 65535, Firmware release: 2.10\n");
    EXPECT_EQ(summaryLine(boards[2]),
              "    Slot: 5, Model: A1520PE, Description: 12 Ch 500V Neg, Number of channels: 3, "
              "Serial Number: 1234, Firmware release: 255.5\n");
    EXPECT_EQ(boards[2]->getChannels().size(), 3u);
    EXPECT_THAT(reportOf(*built.crate), testing::HasSubstr("  Number of slots  : 7\n"));
}

// Each serial number, 16 or 32 bits as the wrapper's release has them, in
// slots side by side: a list read at the wrong width shows other numbers.
TEST_F(BoardTest, SerialNumbersShowInDecimalUpToTheLargestTheCrateMapCarries)
{
    std::vector<std::uint32_t> serials;
    for (const std::uint32_t serial :
         {0u, 1u, 4464u, 65535u, 65536u, 70000u, 135536u, 4000000000u, 4294967295u}) {
        if (serial <= hvsim::largestSerial()) {
            serials.push_back(serial);
        }
    }
    std::vector<std::optional<hvsim::Board>> slots;
    for (const std::uint32_t serial : serials) {
        hvsim::Board b = board("A1535", "24 Ch 3.5KV");
        b.serial = serial;
        slots.emplace_back(b);
    }
    const Outcome built = buildCrate(crate(slots));

    const std::vector<Board> boards = built.crate->getBoards();
    ASSERT_EQ(boards.size(), serials.size());
    for (size_t slot = 0; slot < serials.size(); ++slot) {
        EXPECT_EQ(boards[slot]->identity().serialNumber, std::to_string(serials[slot]));
        EXPECT_THAT(summaryLine(boards[slot]),
                    testing::HasSubstr(", Serial Number: " + std::to_string(serials[slot]) + ", "));
    }
}

TEST_F(BoardTest, FailedCrateMapLeavesNoBoards)
{
    hvsim::CrateDescription description = crate({board("A", "a")});
    description.faults = {faultOf("CAENHV_GetCrateMap", hvsim::resultDown, "Unreachable")};
    const Outcome built = buildCrate(description);

    EXPECT_EQ(lines(built.out).back(),
              consoleLine("GetCrateMap", "CAENHV_GetCrateMap: ", "Unreachable", 5));
    EXPECT_THAT(built.crate->getBoards(), IsEmpty());
    EXPECT_THAT(callsOf("CAENHV_GetBdParamInfo"), IsEmpty());
}

TEST_F(BoardTest, BoardWithoutChannelsEndsItsBlockWithTheChannelHeading)
{
    const Outcome built = buildCrate(crate({board("A", "a", {}, {})}));
    const Board board = built.crate->getBoards().at(0);

    EXPECT_THAT(board->getChannels(), IsEmpty());
    EXPECT_THAT(callsOf("CAENHV_GetChParamInfo"), IsEmpty());
    EXPECT_THAT(reportOf(*board), EndsWith("      Number of BdStatus parameters: 0\n"
                                           "    Channel parameters:\n"
                                           "    ...........................\n"));
}

TEST_F(BoardTest, ParametersGoToTheVectorOfTheirKindInListOrder)
{
    const Outcome built = buildCrate(
        crate({board("A", "a",
                     {numeric("N1"), ofType("Bd1", hvsim::typeBdStatus), onOff("O1"), numeric("N2"),
                      ofType("Ch1", hvsim::typeChStatus), ofType("Bd2", hvsim::typeBdStatus)})}));
    const Board board = built.crate->getBoards().at(0);

    EXPECT_THAT(paramNames(board->getBoardParameterNumerics()), ElementsAre("S00_N1", "S00_N2"));
    EXPECT_THAT(paramNames(board->getBoardParameterOnOffs()), ElementsAre("S00_O1"));
    EXPECT_THAT(paramNames(board->getBoardParameterChStatuses()), ElementsAre("S00_CH1"));
    EXPECT_THAT(paramNames(board->getBoardParameterBdStatuses()),
                ElementsAre("S00_BD1", "S00_BD2"));
    EXPECT_EQ(callsOf("CAENHV_GetBdParamProp").at(0),
              "CAENHV_GetBdParamProp(h=0, slot=0, par=\"N1\", prop=\"Type\")");
    EXPECT_EQ(callsOf("CAENHV_GetBdParamProp").at(1),
              "CAENHV_GetBdParamProp(h=0, slot=0, par=\"N1\", prop=\"Mode\")");
}

TEST_F(BoardTest, FailedParameterListLeavesTheBoardWithItsChannels)
{
    hvsim::CrateDescription description =
        crate({std::nullopt, std::nullopt, board("A", "a", {numeric("N1")}, {{}, {}})});
    hvsim::Fault fault =
        faultOf("CAENHV_GetBdParamInfo", hvsim::resultSlotNotPresent, "Slot not ready");
    description.faults = {fault};
    const Outcome built = buildCrate(description);
    const Board board = built.crate->getBoards().at(0);

    EXPECT_EQ(
        lines(built.out).at(3),
        consoleLine("GetBoardParams", "CAENHV_GetBdParamInfo (slot = 2) : ", "Slot not ready", 7));
    EXPECT_THAT(board->getBoardParameterNumerics(), IsEmpty());
    EXPECT_THAT(board->getBoardParameterOnOffs(), IsEmpty());
    EXPECT_THAT(board->getBoardParameterChStatuses(), IsEmpty());
    EXPECT_THAT(board->getBoardParameterBdStatuses(), IsEmpty());
    EXPECT_EQ(board->getChannels().size(), 2u);
    EXPECT_THAT(callsOf("CAENHV_GetBdParamProp"), IsEmpty());
}

TEST_F(BoardTest, NameWalkStopsAtTheFirstEmptyField)
{
    const struct {
        const char *what;
        std::vector<std::string> fields;
        std::vector<std::string> created;
    } cases[] = {
        {"first field empty", {"", "N1"}, {}},
        {"empty field in the middle", {"N1", "N2", "", "N3"}, {"S00_N1", "S00_N2"}},
        {"a name that fills its field", {"ABCDEFGHIJ", "N3", ""}, {"S00_ABCDEFGHIJ", "S00_N3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hvsim::CrateDescription description = crate({board(
            "A", "a", {numeric("N1"), numeric("N2"), numeric("N3"), numeric("ABCDEFGHIJ")})});
        hvsim::useCrate(description);
        hvsim::setRawAnswer({"CAENHV_GetBdParamInfo", 0, std::nullopt, nameFields(c.fields), 0});
        testing::internal::CaptureStdout();
        const Crate crate = ICrate::create(2, crateAddress, "admin", "admin");
        testing::internal::GetCapturedStdout();

        EXPECT_EQ(paramNames(crate->getBoards().at(0)->getBoardParameterNumerics()), c.created);
        EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
    }
}

TEST_F(BoardTest, UnsupportedTypeIsReportedAndSkipped)
{
    const Outcome built = buildCrate(crate(
        {board("A", "a",
               {numeric("N1"), ofType("Bin", hvsim::typeBinary), ofType("Text", hvsim::typeString),
                ofType("Enum", hvsim::typeEnum), onOff("O1")})}));
    const Board board = built.crate->getBoards().at(0);

    EXPECT_EQ(built.err, "Error found when creating a Board Parameter object for pamater 'Bin'. "
                         "Unsupported type = 4\n"
                         "Error found when creating a Board Parameter object for pamater 'Text'. "
                         "Unsupported type = 5\n"
                         "Error found when creating a Board Parameter object for pamater 'Enum'. "
                         "Unsupported type = 6\n");
    EXPECT_EQ(board->getBoardParameterNumerics().size(), 1u);
    EXPECT_EQ(board->getBoardParameterOnOffs().size(), 1u);
}

TEST_F(BoardTest, FailedTypeOrModeQueryEndsTheCrate)
{
    for (const char *property : {"Type", "Mode"}) {
        SCOPED_TRACE(property);
        hvsim::CrateDescription description =
            crate({board("A", "a", {numeric("N1"), numeric("N2")}, {{}})});
        hvsim::Fault fault = faultOf("CAENHV_GetBdParamProp", hvsim::resultParNotFound, "Unknown");
        fault.parameter = "N2";
        fault.property = property;
        description.faults = {fault};
        const Outcome built = tryBuildCrate(description);

        EXPECT_EQ(built.error, "CAENHV_GetBdParamProp failed: Unknown");
        EXPECT_THAT(callsOf("CAENHV_GetChParamInfo"), IsEmpty());
        EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
    }
}

}  // namespace
}  // namespace modeltest
