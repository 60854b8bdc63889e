// The simulator's default crate: it builds completely and its reports read well.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SimulatedCrate.h"

namespace modeltest {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

bool supportedOnBoard(unsigned type)
{
    return type <= hvsim::typeBdStatus;
}

bool supportedOnChannel(unsigned type)
{
    return type == hvsim::typeNumeric || type == hvsim::typeOnOff || type == hvsim::typeChStatus ||
           type == hvsim::typeBinary;
}

// The standard-error lines for the parameters the model does not support.
std::string unsupportedTypeLines(const hvsim::CrateDescription &description)
{
    std::string expected;
    for (const auto &slot : description.slots) {
        if (!slot || slot->model.empty()) {
            continue;
        }
        for (const hvsim::Parameter &parameter : slot->parameters) {
            if (!supportedOnBoard(parameter.type)) {
                expected += "Error found when creating a Board Parameter object for pamater '" +
                            parameter.name +
                            "'. Unsupported type = " + std::to_string(parameter.type) + "\n";
            }
        }
        for (const auto &channel : slot->channels) {
            for (const hvsim::Parameter &parameter : channel) {
                if (!supportedOnChannel(parameter.type)) {
                    expected += "No Channel Parameter object created for parameter '" +
                                parameter.name +
                                "'. Unsupported type = " + std::to_string(parameter.type) + "\n";
                }
            }
        }
    }
    return expected;
}

class DefaultCrateTest : public ModelTest {};

TEST_F(DefaultCrateTest, BuildsEveryBoardChannelAndParameter)
{
    const hvsim::CrateDescription description = hvsim::defaultCrate();
    const Outcome built = buildCrate(description);

    const std::vector<Board> boards = built.crate->getBoards();
    size_t board = 0;
    for (const auto &slot : description.slots) {
        if (!slot || slot->model.empty()) {
            continue;
        }
        ASSERT_LT(board, boards.size());
        const Board &model = boards[board++];
        SCOPED_TRACE(slot->model);
        const size_t boardParameters = model->getBoardParameterNumerics().size() +
                                       model->getBoardParameterOnOffs().size() +
                                       model->getBoardParameterChStatuses().size() +
                                       model->getBoardParameterBdStatuses().size();
        EXPECT_EQ(boardParameters,
                  static_cast<size_t>(std::count_if(
                      slot->parameters.begin(), slot->parameters.end(),
                      [](const hvsim::Parameter &p) { return supportedOnBoard(p.type); })));
        const std::vector<Channel> channels = model->getChannels();
        ASSERT_EQ(channels.size(), slot->channels.size());
        for (size_t i = 0; i < channels.size(); ++i) {
            const size_t channelParameters = channels[i]->getChannelParameterNumerics().size() +
                                             channels[i]->getChannelParameterOnOffs().size() +
                                             channels[i]->getChannelParameterChStatuses().size() +
                                             channels[i]->getChannelParameterBinaries().size();
            EXPECT_EQ(channelParameters,
                      static_cast<size_t>(std::count_if(
                          slot->channels[i].begin(), slot->channels[i].end(),
                          [](const hvsim::Parameter &p) { return supportedOnChannel(p.type); })));
        }
    }
    EXPECT_EQ(board, boards.size());
    EXPECT_EQ(built.err, unsupportedTypeLines(description));
    const size_t properties = built.crate->getSystemPropertyIntegers().size() +
                              built.crate->getSystemPropertyFloats().size() +
                              built.crate->getSystemPropertyStrings().size();
    EXPECT_EQ(properties,
              static_cast<size_t>(std::count_if(
                  description.properties.begin(), description.properties.end(),
                  [](const hvsim::Property &p) { return p.type <= hvsim::propBoolean; })));
}

TEST_F(DefaultCrateTest, ReportsArePlainReadableText)
{
    const Outcome built = buildCrate(hvsim::defaultCrate());
    std::ostringstream summary;
    built.crate->printCrateMap(summary);
    const std::string report = reportOf(*built.crate);

    EXPECT_THAT(summary.str(), StartsWith("=============================\nCrate information:\n"));
    EXPECT_THAT(summary.str(), EndsWith("\n=============================\n"));
    EXPECT_THAT(report, StartsWith("=========================\nCrate object information:\n"));
    EXPECT_THAT(report, EndsWith("\n=========================\n\n"));
    const std::vector<std::string> reportLines = lines(report);
    for (size_t i = 0; i + 1 < reportLines.size(); ++i) {
        const std::string &line = reportLines[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + line);
        EXPECT_FALSE(line.empty());
        EXPECT_TRUE(std::all_of(line.begin(), line.end(),
                                [](unsigned char c) { return std::isprint(c) != 0; }));
    }
    // For a person to read: the build directory keeps the last reports.
    std::ofstream("model_default_crate_report.txt") << summary.str() << report;
}

}  // namespace
}  // namespace modeltest
