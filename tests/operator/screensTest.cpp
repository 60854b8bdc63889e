// screensTest.cpp - the screens of a configured port: valid Phoebus display
// files of the expected widgets, every PV a record of the port (or of its
// whole-board commands), every record an operator needs on its board's
// screen, widgets on a grid that never overlap; the same files from the
// crate model, from the crate information file and from morvaneScreens.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boardCommandPlan.h"
#include "crateLayoutFile.h"
#include "crateLayoutModel.h"
#include "crateScreens.h"
#include "driverSupport.h"
#include "operatorScreens.h"
#include "operatorSupport.h"
#include "pathCommands.h"
#include "portSwitches.h"
#include "statusBits.h"
#include "statusSummary.h"

using drivertest::numeric;
using drivertest::onOff;
using drivertest::property;
using drivertest::word;
using optest::Screen;
using optest::Widget;
using testing::HasSubstr;

namespace {

const std::map<std::string, std::string> widgetVersions = {
    {"label", "2.0.0"}, {"textupdate", "2.0.0"},    {"textentry", "3.0.0"},
    {"led", "2.0.0"},   {"action_button", "3.0.0"},
};

// A crate of the odd cases: an empty slot, a board with one channel, a
// board whose channels have no parameters, items of every mode, two board
// parameters named alike (the second, read-write, gets no records), a
// board-level channel status word, and texts that need escaping.
hvsim::CrateDescription oddCrate()
{
    using namespace hvsim;
    using drivertest::board;
    hvsim::Board first = board(
        "A1536",
        {word("BdStatus", typeBdStatus, modeRO, 0), word("ChStat", typeChStatus, modeRW, 0),
         numeric("V Max", modeRO, 3400, 0, 3500), numeric("VMax", modeRW, 3400, 0, 3500),
         onOff("ClkEn", modeRW, false, "Enabled", "Disabled"), numeric("Trim", modeWO, 0, 0, 9)},
        {{numeric("V0Set", modeRW, 100, 0, 8000), numeric("I0Set", modeRW, 10, 0, 100, 1, -6),
          numeric("VMon", modeRO, 0, 0, 8000), numeric("IMon", modeRO, 0, 0, 100, 1, -6),
          onOff("Pw", modeRW, false), word("Status", typeChStatus, modeRO, 0)},
         {numeric("V0Set", modeRW, 100, 0, 8000), numeric("I0Set", modeRO, 10, 0, 100, 1, -6),
          numeric("VMon", modeRO, 0, 0, 8000), onOff("Pw", modeRO, false),
          word("Status", typeChStatus, modeWO, 0)}});
    first.description = "Ch <12> & \"more\" 'quoted' \x01 bad \xff byte";
    hvsim::Board single =
        board("A1834", {},
              {{numeric("V0Set", modeRO, 5, 0, 100), onOff("Pw", modeWO, false, "Up", "Down")}});
    hvsim::Board bare = board("A7032", {numeric("Temp", modeRO, 31, -20, 100, 4)}, {{}, {}, {}});
    return drivertest::crateWith({property("Name", propString, modeRW, 0, "odd"),
                                  property("ClearAlarm", propBoolean, modeWO, 0),
                                  property("Odd", propInt32, 3, 7),
                                  property("Temp", propReal, modeRO, 30)},
                                 {first, std::nullopt, single, bare});
}

std::string screenText(const std::vector<ScreenFile> &screens, const std::string &name)
{
    for (const ScreenFile &screen : screens) {
        if (screen.name == name) {
            return screen.content;
        }
    }
    ADD_FAILURE() << "no screen " << name;
    return {};
}

bool overlap(const Widget &a, const Widget &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// What every screen must be, whatever the crate.
void checkScreen(const ScreenFile &file, const std::set<std::string> &records,
                 const std::set<std::string> &screenNames)
{
    SCOPED_TRACE(file.name);
    const Screen screen = optest::parseScreen(file.content);
    ASSERT_EQ(screen.error, "");
    EXPECT_EQ(screen.root, "display");
    EXPECT_EQ(screen.version, "2.0.0");
    EXPECT_FALSE(screen.widgets.empty());
    for (const Widget &widget : screen.widgets) {
        const auto version = widgetVersions.find(widget.type);
        ASSERT_NE(version, widgetVersions.end()) << widget.type;
        EXPECT_EQ(widget.version, version->second) << widget.type;
        EXPECT_GT(widget.width, 0);
        EXPECT_GT(widget.height, 0);
        for (const std::string &pv : optest::pvNamesOf(widget)) {
            EXPECT_EQ(records.count(pv), 1u) << "no record " << pv;
        }
        for (const std::string &target : widget.files) {
            EXPECT_EQ(screenNames.count(target), 1u) << "opens " << target;
        }
        const bool switchesOn = std::count(widget.values.begin(), widget.values.end(), "1") > 0;
        const bool wholeBoard =
            !widget.values.empty() && widget.pvs.front().find(":ALL:") != std::string::npos;
        if (switchesOn || wholeBoard) {
            EXPECT_TRUE(widget.confirms) << widget.text << " " << widget.pvs.front();
        }
    }
    std::vector<Widget> byRow = screen.widgets;
    std::sort(byRow.begin(), byRow.end(),
              [](const Widget &a, const Widget &b) { return a.y < b.y; });
    for (size_t i = 0; i < byRow.size(); ++i) {
        for (size_t j = i + 1; j < byRow.size() && byRow[j].y < byRow[i].y + byRow[i].height; ++j) {
            EXPECT_FALSE(overlap(byRow[i], byRow[j]))
                << byRow[i].type << " " << byRow[i].text << " at " << byRow[i].x << ","
                << byRow[i].y << " and " << byRow[j].type << " " << byRow[j].text << " at "
                << byRow[j].x << "," << byRow[j].y;
        }
    }
}

std::set<std::string> screenPvs(const std::string &content)
{
    std::set<std::string> pvs;
    for (const Widget &widget : optest::parseScreen(content).widgets) {
        for (const std::string &pv : optest::pvNamesOf(widget)) {
            pvs.insert(pv);
        }
    }
    return pvs;
}

// The records an operator needs of each board, from the model: the
// channels' VMon and IMon readbacks, V0Set, I0Set and Pw setpoints and
// status bits, the board's parameters, and the whole-board commands.
std::set<std::string> neededPvs(const std::string &prefix, const IBoard &board,
                                const BoardLayout &layout)
{
    std::set<std::string> pvs;
    const auto bits = [&](const auto &parameter, StatusWord word) {
        if (parameter->getMode() == "RO" || parameter->getMode() == "RW") {
            for (const StatusBit &bit : statusBits(word)) {
                pvs.insert(prefix + parameter->getEpicsRecordName() + bit.suffix + ":Rd");
            }
        }
    };
    for (const Channel &channel : board.getChannels()) {
        for (const auto &parameter : channel->getChannelParameterNumerics()) {
            const std::string name = parameter->getEpicsRecordName();
            const std::string setting = name.substr(name.rfind(':') + 1);
            if ((setting == "VMON" || setting == "IMON") && parameter->getMode() != "WO") {
                pvs.insert(prefix + name + ":Rd");
            }
            if ((setting == "V0SET" || setting == "I0SET") && parameter->getMode() != "RO") {
                pvs.insert(prefix + name + ":St");
            }
        }
        for (const auto &parameter : channel->getChannelParameterOnOffs()) {
            const std::string name = parameter->getEpicsRecordName();
            if (name.substr(name.rfind(':') + 1) == "PW" && parameter->getMode() != "RO") {
                pvs.insert(prefix + parameter->getEpicsRecordName() + ":St");
            }
        }
        for (const auto &parameter : channel->getChannelParameterChStatuses()) {
            bits(parameter, StatusWord::channelStatus);
        }
    }
    for (const auto &parameter : board.getBoardParameterBdStatuses()) {
        bits(parameter, StatusWord::boardStatus);
    }
    for (const auto &parameter : board.getBoardParameterChStatuses()) {
        bits(parameter, StatusWord::boardChannelStatus);
    }
    for (const BoardCommandPlan &plan : boardCommandPlans(layout)) {
        pvs.insert(prefix + plan.epicsRecordName + ":St");
    }
    return pvs;
}

class Screens : public testing::TestWithParam<const char *> {
protected:
    static hvsim::CrateDescription crateOfTest(const std::string &name)
    {
        if (name == "default") {
            hvsim::CrateDescription crate = hvsim::defaultCrate();
            crate.live = false;
            return crate;
        }
        return oddCrate();
    }
};

TEST_P(Screens, NameOnlyRecordsOfThePortAndAllThatAnOperatorNeeds)
{
    const optest::ConfiguredCrate configured =
        optest::configureWithRecords(crateOfTest(GetParam()));
    const CrateLayout layout = layoutOf(*configured.model.crate);
    optest::loadBoardCommandRecords(configured, layout);
    const std::set<std::string> records = optest::recordNames();
    const std::vector<ScreenFile> screens =
        operatorScreens(layout, configured.prefix, configured.port);
    std::set<std::string> names;
    for (const ScreenFile &screen : screens) {
        names.insert(screen.name);
    }
    std::set<std::string> expectedNames = {crateScreenName(configured.port)};
    for (const BoardLayout &board : layout.boards) {
        expectedNames.insert(slotScreenName(configured.port, board.slot));
    }
    EXPECT_EQ(names, expectedNames);
    for (const ScreenFile &screen : screens) {
        checkScreen(screen, records, names);
    }
    const std::vector<Board> boards = configured.model.crate->getBoards();
    for (size_t i = 0; i < boards.size(); ++i) {
        const std::set<std::string> shown =
            screenPvs(screenText(screens, slotScreenName(configured.port, layout.boards[i].slot)));
        for (const std::string &pv : neededPvs(configured.prefix, *boards[i], layout.boards[i])) {
            EXPECT_EQ(shown.count(pv), 1u) << pv << " is not on its board's screen";
        }
    }
}

TEST_P(Screens, TheCrateInformationFileGivesTheSameScreensAsTheModel)
{
    const optest::ConfiguredCrate configured =
        optest::configureWithRecords(crateOfTest(GetParam()));
    const std::vector<ScreenFile> fromModel =
        operatorScreens(layoutOf(*configured.model.crate), configured.prefix, configured.port);
    const std::vector<ScreenFile> fromFile =
        operatorScreens(readCrateInfoFile(configured.infoFile), configured.prefix, configured.port);
    ASSERT_EQ(fromModel.size(), fromFile.size());
    for (size_t i = 0; i < fromModel.size(); ++i) {
        EXPECT_EQ(fromModel[i].name, fromFile[i].name);
        EXPECT_TRUE(fromModel[i].content == fromFile[i].content) << fromModel[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Crates, Screens, testing::Values("default", "odd"));

// With the channels' names, every channel's NAME:Rd is on its board's
// screen, a record of the port; without them no screen names one.
TEST(Screens, ShowEachChannelsNameWhereThePortHasTheNames)
{
    MorvaneSetChannelNames("1");
    const optest::ConfiguredCrate configured = optest::configureWithRecords(oddCrate());
    MorvaneSetChannelNames("0");
    CrateLayout layout = layoutOf(*configured.model.crate);
    const std::set<std::string> records = optest::recordNames();
    const auto nameRecords = [&configured](const std::set<std::string> &pvs) {
        std::set<std::string> names;
        for (const std::string &pv : pvs) {
            if (std::regex_search(pv, std::regex(":S[0-9]+:C[0-9]+:NAME:Rd$"))) {
                names.insert(pv);
            }
        }
        return names;
    };
    for (const bool withNames : {false, true}) {
        SCOPED_TRACE(withNames ? "with names" : "without names");
        ScreenOptions options;
        options.channelNames = withNames;
        const std::vector<ScreenFile> screens =
            operatorScreens(layout, configured.prefix, configured.port, {}, options);
        std::set<std::string> screenNames;
        for (const ScreenFile &screen : screens) {
            screenNames.insert(screen.name);
        }
        for (const ScreenFile &screen : screens) {
            checkScreen(screen, records, screenNames);
        }
        for (const BoardLayout &board : layout.boards) {
            std::set<std::string> expected;
            for (size_t channel = 0; withNames && channel < board.numChannels; ++channel) {
                expected.insert(configured.prefix + channelNameRecord(board.slot, channel) + ":Rd");
            }
            EXPECT_EQ(nameRecords(screenPvs(
                          screenText(screens, slotScreenName(configured.port, board.slot)))),
                      expected)
                << "slot " << board.slot;
        }
        EXPECT_TRUE(
            nameRecords(screenPvs(screenText(screens, crateScreenName(configured.port)))).empty());
    }
}

// Items whose texts give them no records are on no screen, whichever way
// the screens are made; their board has no whole-board command of them.
TEST(Screens, ItemsWithoutRecordsAreOnNoScreen)
{
    using namespace hvsim;
    const CrateDescription crate = drivertest::crateWith(
        {property("Temp\"X", propReal, modeRO, 1), property("Name", propString, modeRW, 0, "x")},
        {drivertest::board(
            "A1536", {onOff("ClkEn", modeRW, false, "On", "$(P)")},
            {{onOff("Pw", modeRW, false, "On\"", "Off"), numeric("VMon", modeRO, 0, 0, 8000),
              numeric("Trip.X", modeRO, 0, 0, 10)},
             {onOff("Pw", modeRW, false), numeric("VMon", modeRO, 0, 0, 8000),
              numeric("Trip.X", modeRO, 0, 0, 10)}})});
    const optest::ConfiguredCrate configured = optest::configureWithRecords(crate);
    const CrateLayout layout = layoutOf(*configured.model.crate);
    optest::loadBoardCommandRecords(configured, layout);
    const std::set<std::string> records = optest::recordNames();
    const std::vector<ScreenFile> screens =
        operatorScreens(layout, configured.prefix, configured.port);
    const std::vector<ScreenFile> fromFile =
        operatorScreens(readCrateInfoFile(configured.infoFile), configured.prefix, configured.port);
    ASSERT_EQ(screens.size(), 2u);
    ASSERT_EQ(fromFile.size(), screens.size());
    std::set<std::string> names;
    std::set<std::string> pvs;
    for (size_t i = 0; i < screens.size(); ++i) {
        names.insert(screens[i].name);
        EXPECT_TRUE(screens[i].content == fromFile[i].content) << screens[i].name;
        const std::set<std::string> shown = screenPvs(screens[i].content);
        pvs.insert(shown.begin(), shown.end());
    }
    for (const ScreenFile &screen : screens) {
        checkScreen(screen, records, names);
    }
    const std::string p = configured.prefix;
    for (const std::string &absent :
         {p + "C:TEMP\"X:Rd", p + "S00:CLKEN:Rd", p + "S00:CLKEN:St", p + "S00:C00:PW:St",
          p + "S00:C00:TRIP.X:Rd", p + "S00:ALL:PW:St"}) {
        EXPECT_EQ(records.count(absent), 0u) << absent;
        EXPECT_EQ(pvs.count(absent), 0u) << absent;
    }
    for (const std::string &shown : {p + "C:NAME:Rd", p + "S00:C01:PW:St", p + "S00:C00:VMON:Rd"}) {
        EXPECT_EQ(pvs.count(shown), 1u) << shown;
    }
}

// The crate overview: a row per slot, the board's details, an LED of the
// board's fault bits, a button to the board's screen; texts escaped.
TEST(CrateScreen, ARowPerSlotWithTheBoardsDetailsAndItsFaults)
{
    const optest::ConfiguredCrate configured = optest::configureWithRecords(oddCrate());
    const std::vector<ScreenFile> screens =
        operatorScreens(layoutOf(*configured.model.crate), configured.prefix, configured.port,
                        {"DRV:HEALTH:A", "DRV:HEALTH:B"});
    const Screen overview = optest::parseScreen(screens.front().content);
    std::vector<std::string> texts;
    std::vector<std::string> formulas;
    std::vector<std::string> opened;
    std::vector<std::string> pvs;
    for (const Widget &widget : overview.widgets) {
        texts.push_back(widget.text);
        if (widget.type == "led") {
            formulas.push_back(widget.pvs.front());
        }
        opened.insert(opened.end(), widget.files.begin(), widget.files.end());
        pvs.insert(pvs.end(), widget.pvs.begin(), widget.pvs.end());
    }
    const std::string p = configured.prefix;
    EXPECT_THAT(
        texts, testing::IsSupersetOf({"00", "01", "02", "03", "empty", "A1536", "A1834", "A7032",
                                      "Ch <12> & \"more\" 'quoted' ? bad ? byte", "DRV:HEALTH:A"}));
    // Only slot 0 has board status words: one LED, lit by any of its
    // fault bits (ChStat's on and ramping bits are no fault).
    ASSERT_EQ(formulas.size(), 1u);
    EXPECT_THAT(formulas[0], HasSubstr("`" + p + "S00:BDSTATUS_OT:Rd`"));
    EXPECT_THAT(formulas[0], HasSubstr("`" + p + "S00:CHSTAT_IT:Rd`"));
    EXPECT_THAT(formulas[0], testing::Not(HasSubstr("CHSTAT_ON")));
    EXPECT_THAT(opened, testing::ElementsAre(slotScreenName(configured.port, 0),
                                             slotScreenName(configured.port, 2),
                                             slotScreenName(configured.port, 3)));
    EXPECT_THAT(pvs, testing::Contains(p + "C:NAME:Rd"));
    EXPECT_THAT(pvs, testing::Contains(p + "C:TEMP:Rd"));
    EXPECT_THAT(pvs, testing::Contains("DRV:HEALTH:B"));
    EXPECT_THAT(pvs, testing::Not(testing::Contains(p + "C:CLEARALARM:Rd")));
}

// The LEDs of the status bits light in the colour of their alarm.
TEST(BoardScreen, StatusLedsLightInTheColourOfTheirSeverity)
{
    const optest::ConfiguredCrate configured = optest::configureWithRecords(oddCrate());
    const std::vector<ScreenFile> screens =
        operatorScreens(layoutOf(*configured.model.crate), configured.prefix, configured.port);
    std::map<std::string, std::string> colours;
    for (const Widget &widget :
         optest::parseScreen(screenText(screens, slotScreenName(configured.port, 0))).widgets) {
        if (widget.type == "led") {
            colours[widget.pvs.front()] = widget.onColor;
        }
    }
    const std::string channel = configured.prefix + "S00:C00:STATUS";
    EXPECT_EQ(colours[channel + "_ON:Rd"], "On");
    EXPECT_EQ(colours[channel + "_OC:Rd"], "MAJOR");
    EXPECT_EQ(colours[channel + "_OV:Rd"], "MINOR");
    EXPECT_EQ(colours[configured.prefix + "S00:BDSTATUS_CET:Rd"], "MINOR");
    EXPECT_EQ(colours.count(configured.prefix + "S00:C01:STATUS_ON:Rd"), 0u) << "write-only";
}

// The summaries' PVs among a screen's.
std::set<std::string> summaryPvs(const std::string &content, const std::string &prefix)
{
    std::set<std::string> pvs;
    for (const std::string &pv : screenPvs(content)) {
        if (pv.rfind(prefix + "SUM:", 0) == 0) {
            pvs.insert(pv);
        }
    }
    return pvs;
}

std::set<std::string> summaryRecords(const std::string &prefix, const std::string &scope)
{
    std::set<std::string> pvs;
    for (const SummaryKind &kind : summaryKinds()) {
        pvs.insert(prefix + "SUM:" + scope + kind.name + ":Rd");
    }
    return pvs;
}

// A polled port loads the summaries of the boards whose channels have a
// readable status word (slot 0 of oddCrate, not slots 2 and 3) and the
// crate's; its screens show them, each a record of the port: the overview
// all of them, a board's screen its own.  Without the option no screen
// names one.
TEST(SummaryScreens, ShowTheSummariesThePortLoads)
{
    const optest::ConfiguredCrate configured = optest::configureWithRecords(oddCrate(), "1000");
    const CrateLayout layout = layoutOf(*configured.model.crate);
    optest::loadBoardCommandRecords(configured, layout);
    const std::set<std::string> records = optest::recordNames();
    const std::string p = configured.prefix;
    for (const char *absent : {"SUM:S02:ON:Rd", "SUM:S03:ON:Rd"}) {
        EXPECT_EQ(records.count(p + absent), 0u) << absent;
    }
    ScreenOptions options;
    options.summaries = true;
    const std::vector<ScreenFile> screens =
        operatorScreens(layout, p, configured.port, {}, options);
    std::set<std::string> names;
    for (const ScreenFile &screen : screens) {
        names.insert(screen.name);
    }
    for (const ScreenFile &screen : screens) {
        checkScreen(screen, records, names);
    }
    std::set<std::string> overview = summaryRecords(p, "");
    const std::set<std::string> slot0 = summaryRecords(p, "S00:");
    overview.insert(slot0.begin(), slot0.end());
    EXPECT_EQ(summaryPvs(screenText(screens, crateScreenName(configured.port)), p), overview);
    EXPECT_EQ(summaryPvs(screenText(screens, slotScreenName(configured.port, 0)), p), slot0);
    for (const size_t slot : {2, 3}) {
        EXPECT_TRUE(
            summaryPvs(screenText(screens, slotScreenName(configured.port, slot)), p).empty())
            << "slot " << slot;
    }
    for (const ScreenFile &screen : operatorScreens(layout, p, configured.port)) {
        EXPECT_TRUE(summaryPvs(screen.content, p).empty()) << screen.name;
    }
}

// The fault LEDs of the summaries light in the colour of a MAJOR alarm.
TEST(SummaryScreens, TheFaultLightsAsAMajorAlarm)
{
    const optest::ConfiguredCrate configured = optest::configureWithRecords(oddCrate(), "1000");
    ScreenOptions options;
    options.summaries = true;
    const std::vector<ScreenFile> screens = operatorScreens(
        layoutOf(*configured.model.crate), configured.prefix, configured.port, {}, options);
    std::map<std::string, std::string> colours;
    for (const std::string &name :
         {crateScreenName(configured.port), slotScreenName(configured.port, 0)}) {
        for (const Widget &widget : optest::parseScreen(screenText(screens, name)).widgets) {
            if (widget.type == "led") {
                colours[widget.pvs.front()] = widget.onColor;
            }
        }
    }
    EXPECT_EQ(colours[configured.prefix + "SUM:FAULT:Rd"], "MAJOR");
    EXPECT_EQ(colours[configured.prefix + "SUM:S00:FAULT:Rd"], "MAJOR");
}

std::string toolPath()
{
    return MORVANE_TOP "/bin/" MORVANE_HOST_ARCH "/morvaneScreens";
}

struct ToolRun {
    int status;
    std::string err;
};

ToolRun runTool(const std::string &arguments)
{
    optest::ScratchDirectory scratch;
    const std::string errFile = scratch.path() + "/err";
    const int status =
        std::system((toolPath() + " " + arguments + " > /dev/null 2> " + errFile).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, optest::readFile(errFile)};
}

TEST(ScreensTool, WritesTheFilesThePortWould)
{
    const optest::ConfiguredCrate configured = optest::configureWithRecords(oddCrate());
    optest::ScratchDirectory byTool;
    optest::ScratchDirectory byPort;
    const ToolRun run = runTool("'" + configured.infoFile + "' '" + configured.prefix + "' '" +
                                configured.port + "' '" + byTool.path() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(writeCrateScreens(layoutOf(*configured.model.crate), configured.prefix,
                                configured.port, byPort.path()),
              "");
    ASSERT_EQ(byTool.entries(), byPort.entries());
    EXPECT_EQ(byTool.entries().size(), 4u);
    for (const std::string &name : byTool.entries()) {
        EXPECT_TRUE(optest::readFile(byTool.path() + "/" + name) ==
                    optest::readFile(byPort.path() + "/" + name))
            << name;
    }

    // What the crate information file cannot tell, an option says.
    optest::ScratchDirectory namedByTool;
    optest::ScratchDirectory namedByPort;
    const ToolRun named =
        runTool("--channel-names '" + configured.infoFile + "' '" + configured.prefix + "' '" +
                configured.port + "' '" + namedByTool.path() + "'");
    ASSERT_EQ(named.status, 0) << named.err;
    ScreenOptions withNames;
    withNames.channelNames = true;
    EXPECT_EQ(writeCrateScreens(layoutOf(*configured.model.crate), configured.prefix,
                                configured.port, namedByPort.path(), {}, withNames),
              "");
    ASSERT_EQ(namedByTool.entries(), namedByPort.entries());
    for (const std::string &name : namedByTool.entries()) {
        EXPECT_TRUE(optest::readFile(namedByTool.path() + "/" + name) ==
                    optest::readFile(namedByPort.path() + "/" + name))
            << name;
    }
    const std::string slot0 = "/" + slotScreenName(configured.port, 0);
    EXPECT_FALSE(optest::readFile(namedByTool.path() + slot0) ==
                 optest::readFile(byTool.path() + slot0))
        << "the option changes the board screens";
}

// A polled port writes the screens with its summaries; morvaneScreens
// --summaries makes the same from its crate information file.
TEST(ScreensTool, WithSummariesWritesTheFilesAPolledPortWrites)
{
    optest::ScratchDirectory byTool;
    optest::ScratchDirectory byPort;
    const optest::ConfiguredCrate configured =
        optest::configureWithRecords(oddCrate(), "1000", byPort.path());
    const ToolRun run = runTool("--summaries '" + configured.infoFile + "' '" + configured.prefix +
                                "' '" + configured.port + "' '" + byTool.path() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(byTool.entries(), byPort.entries());
    EXPECT_EQ(byTool.entries().size(), 4u);
    for (const std::string &name : byTool.entries()) {
        const std::string content = optest::readFile(byPort.path() + "/" + name);
        EXPECT_TRUE(optest::readFile(byTool.path() + "/" + name) == content) << name;
        if (name == crateScreenName(configured.port)) {
            EXPECT_THAT(content, HasSubstr(configured.prefix + "SUM:FAULT:Rd"));
        }
    }
}

TEST(ScreensTool, BadInputIsOneClearLineAndAFailingExit)
{
    optest::ScratchDirectory scratch;
    const std::string garbage = scratch.path() + "/garbage.txt";
    const std::string truncated = scratch.path() + "/truncated.txt";
    std::system(("printf 'hello\\n' > " + garbage).c_str());
    std::system(("printf '=====\\nCrate object information:\\n  Number of slots  : 2\\n"
                 "  Number of boards : 1\\n' > " +
                 truncated)
                    .c_str());
    // One byte more than a crate information file may have, without the disk
    // space (a sparse file).
    const std::string huge = scratch.path() + "/huge.txt";
    std::system(("truncate -s " + std::to_string(maxCrateInfoFileSize + 1) + " " + huge).c_str());
    const std::string out = scratch.path() + "/out";
    const std::string prefixRule = "' refused: a record name holds only letters, digits and ";
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {"", 2,
         "usage: morvaneScreens [--summaries] [--channel-names] [--read-only] "
         "[--crate-commands=Kill,ClearAlarm] <crateInfoFile> <prefix> <port> <directory>"},
        {"--summaries " + garbage + " TST: HV1", 2, "usage: morvaneScreens [--summaries]"},
        {"--names " + garbage + " TST: HV1 " + out, 2,
         "morvaneScreens: unknown option '--names'; usage: morvaneScreens [--summaries]"},
        {"--crate-commands=Kill,Format " + garbage + " TST: HV1 " + out, 2,
         "morvaneScreens: unknown option '--crate-commands=Kill,Format'; usage:"},
        {"--crate-commands= " + garbage + " TST: HV1 " + out, 2,
         "morvaneScreens: unknown option '--crate-commands='; usage:"},
        {"--readonly " + garbage + " TST: HV1 " + out, 2,
         "morvaneScreens: unknown option '--readonly'; usage: morvaneScreens"},
        {"--read-only TST: HV1 " + out, 2, "usage: morvaneScreens"},
        {scratch.path() + "/missing.txt TST: HV1 " + out, 1,
         "morvaneScreens: '" + scratch.path() + "/missing.txt': cannot be read: No such file"},
        {garbage + " TST: HV1 " + out, 1,
         "morvaneScreens: '" + garbage + "': line 1: unexpected line 'hello'"},
        {truncated + " TST: HV1 " + out, 1, "the board count does not match the 0 boards listed"},
        {garbage + " '' HV1 " + out, 1, "the prefix is empty"},
        {huge + " TST: HV1 " + out, 1,
         "morvaneScreens: '" + huge + "': cannot be read: it is longer than " +
             std::to_string(maxCrateInfoFileSize) + " bytes"},
        {"/dev/zero TST: HV1 " + out, 1,
         "morvaneScreens: '/dev/zero': cannot be read: it is not a regular file"},
        {garbage + " TST.X: HV1 " + out, 1, "morvaneScreens: prefix 'TST.X:" + prefixRule},
        {garbage + " 'TST: X' HV1 " + out, 1, "morvaneScreens: prefix 'TST: X" + prefixRule},
        {garbage + " 'TST:$(P)' HV1 " + out, 1, "morvaneScreens: prefix 'TST:$(P)" + prefixRule},
        {garbage + " 'TST\"' HV1 " + out, 1, "morvaneScreens: prefix 'TST\"" + prefixRule},
    };
    for (const auto &c : cases) {
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.arguments;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// The screens a port writes itself, with the settings of the port turned
// on for its configuration only.
struct PortScreens {
    optest::ConfiguredCrate configured;
    std::vector<ScreenFile> files;
};

PortScreens screensOfPort(const hvsim::CrateDescription &crate, bool crateCommands, bool readOnly)
{
    optest::ScratchDirectory directory;
    MorvaneSetCrateCommands(crateCommands ? "1" : "0");
    MorvaneSetReadOnly(readOnly ? "1" : "0");
    PortScreens screens{optest::configureWithRecords(crate, "0", directory.path()), {}};
    MorvaneSetCrateCommands("0");
    MorvaneSetReadOnly("0");
    for (const std::string &name : directory.entries()) {
        screens.files.push_back({name, optest::readFile(directory.path() + "/" + name)});
    }
    return screens;
}

std::vector<Widget> buttonsWriting(const Screen &screen, const std::string &pv)
{
    std::vector<Widget> buttons;
    for (const Widget &widget : screen.widgets) {
        if (widget.type == "action_button" && !widget.pvs.empty() && widget.pvs.front() == pv) {
            buttons.push_back(widget);
        }
    }
    return buttons;
}

// The crate overview offers each crate command the port has as a button
// that writes 1 to its record and asks first.
TEST(CrateScreen, ACrateCommandIsAButtonThatAsksBeforeItRuns)
{
    hvsim::CrateDescription crate = hvsim::defaultCrate();
    crate.live = false;
    crate.commands = {"Format", "Kill", "ClearAlarm"};
    const PortScreens screens = screensOfPort(crate, true, false);
    const std::string &prefix = screens.configured.prefix;
    const Screen overview =
        optest::parseScreen(screenText(screens.files, crateScreenName(screens.configured.port)));
    const struct {
        const char *record;
        const char *text;
    } cases[] = {{"CMD:KILL:St", "Kill all channels"}, {"CMD:CLEARALARM:St", "Clear alarms"}};
    for (const auto &c : cases) {
        const std::vector<Widget> buttons = buttonsWriting(overview, prefix + c.record);
        ASSERT_EQ(buttons.size(), 1u) << c.record;
        EXPECT_EQ(buttons[0].text, c.text);
        EXPECT_EQ(buttons[0].values, std::vector<std::string>{"1"});
        EXPECT_TRUE(buttons[0].confirms);
    }
    std::set<std::string> names;
    for (const ScreenFile &file : screens.files) {
        names.insert(file.name);
    }
    const std::set<std::string> records = optest::recordNames();
    for (const ScreenFile &file : screens.files) {
        checkScreen(file, records, names);
    }
}

// A read-only port's screens show what its input records read, and offer
// nothing to write: no entry, no button that writes, no crate command.
TEST_P(Screens, AReadOnlyPortsScreensHaveNoControls)
{
    const PortScreens screens = screensOfPort(crateOfTest(GetParam()), true, true);
    std::set<std::string> names;
    for (const ScreenFile &file : screens.files) {
        names.insert(file.name);
    }
    ASSERT_GT(names.size(), 1u);
    const std::set<std::string> records = optest::recordNames();
    size_t readbacks = 0;
    for (const ScreenFile &file : screens.files) {
        checkScreen(file, records, names);
        for (const Widget &widget : optest::parseScreen(file.content).widgets) {
            EXPECT_NE(widget.type, "textentry") << file.name << " " << widget.pvs.front();
            EXPECT_TRUE(widget.values.empty()) << file.name << " writes " << widget.pvs.front();
            for (const std::string &pv : optest::pvNamesOf(widget)) {
                EXPECT_EQ(pv.find(":St"), std::string::npos) << pv;
                readbacks += pv.find(":Rd") != std::string::npos ? 1 : 0;
            }
        }
    }
    EXPECT_GT(readbacks, 0u);
}

// morvaneScreens told what the file cannot say writes what the port did.
TEST(ScreensTool, ItsOptionsGiveTheScreensOfAReadOnlyPortOrOfCrateCommands)
{
    const optest::ConfiguredCrate configured = optest::configureWithRecords(oddCrate());
    const struct {
        const char *options;
        bool readOnly;
        std::vector<std::string> commands;
    } cases[] = {
        {"--read-only", true, {}},
        {"--crate-commands=Kill,ClearAlarm", false, {"Kill", "ClearAlarm"}},
        {"--crate-commands=Kill --read-only", true, {"Kill"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        optest::ScratchDirectory byTool;
        optest::ScratchDirectory expected;
        const ToolRun run =
            runTool(std::string(c.options) + " '" + configured.infoFile + "' '" +
                    configured.prefix + "' '" + configured.port + "' '" + byTool.path() + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        ScreenOptions options;
        options.readOnly = c.readOnly;
        options.commands = c.commands;
        EXPECT_EQ(writeCrateScreens(layoutOf(*configured.model.crate), configured.prefix,
                                    configured.port, expected.path(), {}, options),
                  "");
        ASSERT_EQ(byTool.entries(), expected.entries());
        for (const std::string &name : byTool.entries()) {
            EXPECT_TRUE(optest::readFile(byTool.path() + "/" + name) ==
                        optest::readFile(expected.path() + "/" + name))
                << name;
        }
        const std::string overview =
            optest::readFile(byTool.path() + "/" + crateScreenName(configured.port));
        EXPECT_EQ(overview.find("CMD:KILL:St") != std::string::npos,
                  !c.readOnly && !c.commands.empty());
    }
}

}  // namespace
