// crateLayoutTest.cpp - the crate layout from the model and read back from
// the crate information file: the same items, and bad files refused with the
// line at fault.
#include <sstream>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crateLayoutFile.h"
#include "crateLayoutModel.h"
#include "driverSupport.h"
#include "operatorSupport.h"

using testing::HasSubstr;

namespace {

// An item as a text of everything both ways of making a layout know.
std::string itemText(const LayoutItem &item)
{
    std::ostringstream text;
    text << static_cast<int>(item.kind) << " " << item.param << " " << item.recordName << " "
         << item.mode << " " << item.units << " " << item.onState << " " << item.offState;
    return text.str();
}

std::vector<std::string> itemTexts(const CrateLayout &crate)
{
    std::vector<std::string> texts;
    texts.push_back("slots " + std::to_string(crate.numSlots));
    for (const LayoutItem &item : crate.properties) {
        texts.push_back(itemText(item));
    }
    for (const BoardLayout &board : crate.boards) {
        texts.push_back("board " + std::to_string(board.slot) + " " + board.model + " " +
                        board.description + " " + std::to_string(board.numChannels) + " " +
                        board.serialNumber + " " + board.firmwareRelease);
        for (const LayoutItem &item : board.parameters) {
            texts.push_back(itemText(item));
        }
        for (const ChannelLayout &channel : board.channels) {
            texts.push_back("channel " + std::to_string(channel.number));
            for (const LayoutItem &item : channel.parameters) {
                texts.push_back(itemText(item));
            }
        }
    }
    return texts;
}

TEST(CrateLayout, TheFileHoldsWhatTheModelKnows)
{
    const optest::ConfiguredCrate configured =
        optest::configureWithRecords(drivertest::smallCrate());
    const CrateLayout fromModel = layoutOf(*configured.model.crate);
    const CrateLayout fromFile = readCrateInfoFile(configured.infoFile);
    EXPECT_EQ(itemTexts(fromFile), itemTexts(fromModel));
    ASSERT_EQ(fromModel.boards.size(), 2u);
    const LayoutItem *v0Set = fromModel.boards[0].channels[1].find("V0SET");
    ASSERT_NE(v0Set, nullptr);
    EXPECT_EQ(v0Set->param, "V0Set");
    EXPECT_EQ(v0Set->recordName, "S00:C01:V0SET");
    EXPECT_EQ(v0Set->max, 8000.0f);
    EXPECT_EQ(fromFile.boards[0].channels[1].find("V0SET")->max, 8000.0f);
}

TEST(CrateLayout, BoardLines)
{
    const BoardLayout board = parseBoardLine(
        "    Slot: 3, Model: A7032, Description: 48 Ch, 3kV, Number of channels: 48, Serial "
        "Number: 7, Firmware release: 2.11");
    EXPECT_EQ(board.slot, 3u);
    EXPECT_EQ(board.model, "A7032");
    EXPECT_EQ(board.description, "48 Ch, 3kV");
    EXPECT_EQ(board.numChannels, 48u);
    EXPECT_EQ(board.serialNumber, "7");
    EXPECT_EQ(board.firmwareRelease, "2.11");
    EXPECT_THROW(parseBoardLine("    Slot: x, Model: A, Description: , Number of channels: 1, "
                                "Serial Number: 1, Firmware release: 1.0"),
                 std::runtime_error);
    EXPECT_THROW(parseBoardLine("    Slot: 1, Model: A"), std::runtime_error);
}

// A good file changed in one place: refused, naming the line.
TEST(CrateLayout, ABadFileIsRefusedWithTheLineAtFault)
{
    const optest::ConfiguredCrate configured =
        optest::configureWithRecords(drivertest::smallCrate());
    const std::string good = optest::readFile(configured.infoFile);
    const auto replaced = [&good](const std::string &from, const std::string &to) {
        std::string text = good;
        const size_t at = text.find(from);
        return at == std::string::npos ? "not found: " + from : text.replace(at, from.size(), to);
    };
    // The number of the line where text begins.
    const auto lineOf = [&good](const std::string &text) {
        return 1 +
               std::count(good.begin(), good.begin() + static_cast<long>(good.find(text)), '\n');
    };
    const struct {
        const char *what;
        std::string file;
        std::string reason;
    } cases[] = {
        {"empty", "", "not a crate information file"},
        {"a stray line", replaced("  Properties:\n", "  Properties:\nnonsense\n"),
         "line " + std::to_string(lineOf("  Properties:\n") + 1) + ": unexpected line 'nonsense'"},
        {"an item fewer than announced",
         replaced("Number of properties of type string: 2",
                  "Number of properties of type string: 3"),
         "line " + std::to_string(lineOf("Number of properties of type string")) +
             ": 3 string properties announced, 2 listed"},
        {"an unknown kind", replaced("Number of Binary parameters", "Number of Enum parameters"),
         "unknown parameter kind 'Enum'"},
        {"a line without its keys", replaced(", epicsRecordName = S00:HVMAX", ""),
         "no 'epicsRecordName =' where expected"},
        {"a bad limit", replaced("Maxval = 3500", "Maxval = lots"), "'lots' is not a number"},
        {"a channel missing", replaced("Number of channels: 2", "Number of channels: 3"),
         "slot 0 lists 2 of its 3 channels"},
    };
    for (const auto &c : cases) {
        std::istringstream file(c.file);
        try {
            parseCrateInfo(file);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.what;
        }
    }
}

}  // namespace
