// Log-in, the order of discovery, and the crate's two reports.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SimulatedCrate.h"

namespace modeltest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// One board of every parameter kind in slot 1 (slot 0 empty), one property
// of every kind.
hvsim::CrateDescription everyKindCrate()
{
    hvsim::Board a1535 = board("A1535", "24 Ch 3.5KV",
                               {numeric("HVMax", hvsim::modeRO, 3000, 0, 3500, 2, 0),
                                onOff("Interlock", hvsim::modeRW, 0, "Enabled", "Disabled"),
                                ofType("ChStatus", hvsim::typeChStatus, hvsim::modeRO, 0),
                                ofType("BdStatus", hvsim::typeBdStatus, hvsim::modeRO, 4)},
                               {{numeric("V0Set", hvsim::modeRW, 100.5, 0, 3500, 2, 0),
                                 onOff("Pw", hvsim::modeRW, 1, "On", "Off"),
                                 ofType("Status", hvsim::typeChStatus, hvsim::modeRO, 5),
                                 ofType("Binary", hvsim::typeBinary, hvsim::modeRW, -3)}});
    a1535.serial = 42;
    a1535.fwMajor = 2;
    a1535.fwMinor = 10;
    return crate({std::nullopt, a1535},
                 {numberProperty("HvPwSM", hvsim::propUInt16, hvsim::modeRW, 3),
                  numberProperty("Temp", hvsim::propReal, hvsim::modeRO, 31.5),
                  textProperty("IPAddr", hvsim::modeRO, "10.0.0.1")});
}

const std::vector<std::string> everyKindReport = {
    "=========================",
    "Crate object information:",
    "=========================",
    "  handle = 0",
    "  Number of slots  : 2",
    "  Number of boards : 1",
    "  Properties:",
    "  ---------------------------",
    "    Number of properties of type integer: 1",
    "      Name = HvPwSM, Handle = 0, Mode = RW, epicsParamName = C_HVPWSM, "
    "epicsRecordName = C:HVPWSM",
    "    Number of properties of type float: 1",
    "      Name = Temp, Handle = 0, Mode = RO, epicsParamName = C_TEMP, epicsRecordName = C:TEMP",
    "    Number of properties of type string: 1",
    "      Name = IPAddr, Handle = 0, Mode = RO, epicsParamName = C_IPADDR, "
    "epicsRecordName = C:IPADDR",
    "  Board information: ",
    "  ---------------------------",
    "    Slot: 1, Model: A1535, Description: 24 Ch 3.5KV, Number of channels: 1, "
    "Serial Number: 42, Firmware release: 2.10",
    "    Board parameters:",
    "    ...........................",
    "      Number of Numeric parameters: 1",
    "        Param = HVMax, Mode  = RO, Minval = 0, Maxval = 3500, Units  = V, "
    "epicsParamName = S01_HVMAX, epicsRecordName = S01:HVMAX",
    "      Number of OnOff parameters: 1",
    "        Param = Interlock,  Mode = RW,  On state = Enabled,  Off state = Disabled, "
    "epicsParamName = S01_INTERLOCK, epicsRecordName = S01:INTERLOCK",
    "      Number of ChStatus parameters: 1",
    "        Param = ChStatus, Mode = RO, Value = 0, epicsParamName = S01_CHSTATUS, "
    "epicsRecordName = S01:CHSTATUS",
    "      Number of BdStatus parameters: 1",
    "        Param = BdStatus, Mode = RO, Value = 4, epicsParamName = S01_BDSTATUS, "
    "epicsRecordName = S01:BDSTATUS",
    "    Channel parameters:",
    "    ...........................",
    "      Slot = 1, Channel = 0",
    "        Number of Numeric parameters: 1",
    "          Param = V0Set, Mode  = RW, Minval = 0, Maxval = 3500, Units = V, Value = 100.5, "
    "epicsParamName = S01_C00_V0SET, epicsRecordName = S01:C00:V0SET",
    "        Number of OnOff parameters: 1",
    "          Param = Pw, Mode = RW, On state = On, Off state = Off, Value = 1, "
    "epicsParamName = S01_C00_PW, epicsRecordName = S01:C00:PW",
    "        Number of ChStatus parameters: 1",
    "          Param = Status, Mode  = RO, Value = 5, epicsParamName = S01_C00_STATUS, "
    "epicsRecordName = S01:C00:STATUS",
    "        Number of Binary parameters: 1",
    "          Param = Binary, Mode  = RW, Value = -3, epicsParamName = S01_C00_BINARY, "
    "epicsRecordName = S01:C00:BINARY",
    "=========================",
};

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

class CrateTest : public ModelTest {};

TEST_F(CrateTest, LogInPrintsItsLineFirstAndPassesTheArgumentsOn)
{
    const Outcome built = buildCrate(crate({}));

    const std::vector<std::string> console = lines(built.out);
    ASSERT_EQ(console.size(), 3u);
    EXPECT_EQ(console[0], consoleLine("initSystem", "CAENHV_InitSystem: "));
    EXPECT_EQ(console[1], consoleLine("GetPropList", "CAENHV_GetSysPropList: "));
    EXPECT_EQ(console[2], consoleLine("GetCrateMap", "CAENHV_GetCrateMap: "));
    EXPECT_THAT(hvsim::callStrings(),
                ElementsAre("CAENHV_InitSystem(type=2, link=0, addr=\"10.0.0.1\", user=\"admin\")",
                            "CAENHV_GetSysPropList(h=0)", "CAENHV_GetCrateMap(h=0)"));
}

TEST_F(CrateTest, RefusedLogInThrowsTheLoggedTextAndCallsNothingElse)
{
    const Outcome built = tryBuildCrate(crate({}), "not-the-password");

    ASSERT_TRUE(built.error.has_value());
    EXPECT_EQ(*built.error,
              "CAENHV_InitSystem: Login failed: wrong user name or password (num. 4103)");
    EXPECT_EQ(built.out, "function 'initSystem' : " + *built.error + "\n");
    EXPECT_EQ(hvsim::callStrings().size(), 1u);
    EXPECT_THAT(built.out + *built.error, Not(HasSubstr("not-the-password")));
}

TEST_F(CrateTest, PasswordShowsNowhere)
{
    hvsim::CrateDescription description = everyKindCrate();
    description.password = "Secret-7731";
    const Outcome built = buildCrate(description);

    std::ostringstream reports;
    built.crate->printInfo(reports);
    built.crate->printCrateMap(reports);
    std::string calls;
    for (const std::string &call : hvsim::callStrings()) {
        calls += call;
    }
    EXPECT_THAT(built.out + built.err + reports.str() + calls, Not(HasSubstr("Secret-7731")));
}

TEST_F(CrateTest, FailedListingsLeaveAnEmptyCrateWithoutThrowing)
{
    hvsim::CrateDescription description = everyKindCrate();
    description.faults = {faultOf("CAENHV_GetSysPropList", hvsim::resultReadError, "No list"),
                          faultOf("CAENHV_GetCrateMap", hvsim::resultTimeError, "No map")};
    const Outcome built = buildCrate(description);

    EXPECT_THAT(lines(built.out),
                ElementsAre(consoleLine("initSystem", "CAENHV_InitSystem: "),
                            consoleLine("GetPropList", "CAENHV_GetSysPropList: ", "No list", 3),
                            consoleLine("GetCrateMap", "CAENHV_GetCrateMap: ", "No map", 4)));
    EXPECT_TRUE(built.crate->getBoards().empty());
    EXPECT_TRUE(built.crate->getSystemPropertyIntegers().empty());
    EXPECT_TRUE(built.crate->getSystemPropertyFloats().empty());
    EXPECT_TRUE(built.crate->getSystemPropertyStrings().empty());
    EXPECT_EQ(reportOf(*built.crate),
              joined({"=========================", "Crate object information:",
                      "=========================", "  handle = 0", "  Number of slots  : 0",
                      "  Number of boards : 0", "  Properties:", "  ---------------------------",
                      "    Number of properties of type integer: 0",
                      "    Number of properties of type float: 0",
                      "    Number of properties of type string: 0", "  Board information: ",
                      "  ---------------------------", "=========================", ""}));
}

TEST_F(CrateTest, ReportListsEveryKindWithItsOwnBlanks)
{
    const Outcome built = buildCrate(everyKindCrate());

    EXPECT_EQ(reportOf(*built.crate), joined(everyKindReport) + "\n");
    EXPECT_EQ(built.err, "");
}

TEST_F(CrateTest, ReportReadsTheValuesLive)
{
    const Outcome built = buildCrate(everyKindCrate());
    hvsim::setChannelValue(1, 0, "V0Set", 250);
    hvsim::setBoardValue(1, "BdStatus", 7);

    const std::string report = reportOf(*built.crate);

    EXPECT_THAT(report, HasSubstr("Param = V0Set, Mode  = RW, Minval = 0, Maxval = 3500, "
                                  "Units = V, Value = 250,"));
    EXPECT_THAT(report, HasSubstr("Param = BdStatus, Mode = RO, Value = 7,"));
}

// The report with the values of the lines that hold `shown` replaced.
std::vector<std::string> withValue(std::vector<std::string> report,
                                   const std::vector<std::string> &shown, const std::string &value)
{
    for (std::string &line : report) {
        for (const std::string &text : shown) {
            const auto at = line.find(text);
            if (at != std::string::npos) {
                line.replace(at, text.size(), text.substr(0, text.find("Value = ") + 8) + value);
            }
        }
    }
    return report;
}

// A value the crate refuses to read costs the report that value only: its
// line shows it unreadable, one line on standard error names the item, and
// every line after it is written as usual.
TEST_F(CrateTest, FailedReadShowsTheItemUnreadableAndTheReportGoesOn)
{
    const auto fault = [](const char *call, int result, const char *parameter) {
        hvsim::Fault f = faultOf(call, result, "Read refused");
        if (parameter != nullptr) {
            f.parameter = parameter;
        }
        return f;
    };
    const std::string channel = "Crate information: slot 1, channel 0, parameter '";
    const std::string board = "Crate information: slot 1, parameter '";
    const std::string chRefused = "' unreadable: CAENHV_GetChParam failed: Read refused";
    const std::string bdRefused = "' unreadable: CAENHV_GetBdParam failed: Read refused";
    const struct {
        const char *what;
        std::vector<hvsim::Fault> faults;
        std::vector<std::string> unreadable;  // the texts of the values lost
        std::vector<std::string> err;
    } cases[] = {
        {"one channel parameter",
         {fault("CAENHV_GetChParam", hvsim::resultReadError, "V0Set")},
         {"Units = V, Value = 100.5"},
         {channel + "V0Set" + chRefused}},
        {"one board status word",
         {fault("CAENHV_GetBdParam", hvsim::resultTimeError, "BdStatus")},
         {"Mode = RO, Value = 4"},
         {board + "BdStatus" + bdRefused}},
        {"every value",
         {fault("CAENHV_GetChParam", hvsim::resultDown, nullptr),
          fault("CAENHV_GetBdParam", hvsim::resultDown, nullptr)},
         {"Mode = RO, Value = 0", "Mode = RO, Value = 4", "Units = V, Value = 100.5",
          "Off state = Off, Value = 1", "Mode  = RO, Value = 5", "Mode  = RW, Value = -3"},
         {board + "ChStatus" + bdRefused, board + "BdStatus" + bdRefused,
          channel + "V0Set" + chRefused, channel + "Pw" + chRefused, channel + "Status" + chRefused,
          channel + "Binary" + chRefused}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome built = buildCrate(everyKindCrate());
        for (const hvsim::Fault &f : c.faults) {
            hvsim::addFault(f);
        }

        testing::internal::CaptureStderr();
        const std::string report = reportOf(*built.crate);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(report, joined(withValue(everyKindReport, c.unreadable, "unreadable")) + "\n");
        EXPECT_THAT(lines(err), ElementsAreArray(c.err));
    }
}

TEST_F(CrateTest, CrateMapSummaryHasOneLinePerBoard)
{
    hvsim::Board first = board("A1535", "24 Ch 3.5KV", {}, {{}, {}});
    hvsim::Board second = board("A1833", "", {}, {});
    second.serial = 0;
    second.fwMajor = 1;
    second.fwMinor = 0;
    first.serial = 51;
    first.fwMajor = 3;
    first.fwMinor = 5;
    const Outcome built = buildCrate(crate({first, std::nullopt, second}));

    std::ostringstream os;
    built.crate->printCrateMap(os);

    EXPECT_EQ(
        os.str(),
        joined({"=============================", "Crate information:",
                "=============================", "  Number of slots  : 3", "  Number of boards : 2",
                "  Board information: ", "  ---------------------------",
                "    Slot: 0, Model: A1535, Description: 24 Ch 3.5KV, Number of channels: "
                "2, Serial Number: 51, Firmware release: 3.5",
                "    Slot: 2, Model: A1833, Description: , Number of channels: 0, Serial "
                "Number: 0, Firmware release: 1.0",
                "  ---------------------------", "============================="}));
}

TEST_F(CrateTest, DiscoveryRunsBoardByBoardAndChannelByChannel)
{
    const Outcome built = buildCrate(crate(
        {std::nullopt, board("A", "a", {}, {{}, {}}), std::nullopt, board("B", "b", {}, {{}})}));

    EXPECT_THAT(
        lines(built.out),
        ElementsAre(consoleLine("initSystem", "CAENHV_InitSystem: "),
                    consoleLine("GetPropList", "CAENHV_GetSysPropList: "),
                    consoleLine("GetCrateMap", "CAENHV_GetCrateMap: "),
                    consoleLine("GetBoardParams", "CAENHV_GetBdParamInfo (slot = 1) : "),
                    consoleLine("GetChannelParams", "CAENHV_GetChParamInfo (slot = 1) : "),
                    consoleLine("GetChannelParams", "CAENHV_GetChParamInfo (slot = 1) : "),
                    MatchesRegex("Slot 1 done: 2 channels, 0 parameters, [0-9]+\\.[0-9] s so far"),
                    consoleLine("GetBoardParams", "CAENHV_GetBdParamInfo (slot = 3) : "),
                    consoleLine("GetChannelParams", "CAENHV_GetChParamInfo (slot = 3) : "),
                    MatchesRegex("Slot 3 done: 1 channel, 0 parameters, [0-9]+\\.[0-9] s so far")));
    EXPECT_THAT(callsOf("CAENHV_GetChParamInfo"),
                ElementsAre("CAENHV_GetChParamInfo(h=0, slot=1, ch=0)",
                            "CAENHV_GetChParamInfo(h=0, slot=1, ch=1)",
                            "CAENHV_GetChParamInfo(h=0, slot=3, ch=0)"));
}

TEST_F(CrateTest, FailureInsideABoardEndsTheCrateAndReleasesTheLists)
{
    hvsim::CrateDescription description =
        crate({board("A", "a", {numeric("V0Max")}), board("B", "b", {numeric("V0Max")})});
    hvsim::Fault fault = faultOf("CAENHV_GetBdParamProp", hvsim::resultReadError, "No such thing");
    fault.slot = 0;
    fault.parameter = "V0Max";
    fault.property = "Maxval";
    description.faults = {fault};

    const Outcome built = tryBuildCrate(description);

    ASSERT_TRUE(built.error.has_value());
    EXPECT_EQ(*built.error, "CAENHV_GetBdParamProp failed: No such thing");
    EXPECT_EQ(built.crate, nullptr);
    EXPECT_EQ(hvsim::callStrings().back(),
              "CAENHV_GetBdParamProp(h=0, slot=0, par=\"V0Max\", prop=\"Maxval\")");
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

TEST_F(CrateTest, AccessorsHandOutCopiesOfSharedObjects)
{
    const Outcome built = buildCrate(everyKindCrate());

    std::vector<Board> boards = built.crate->getBoards();
    ASSERT_EQ(boards.size(), 1u);
    boards.clear();
    ASSERT_EQ(built.crate->getBoards().size(), 1u);
    EXPECT_EQ(built.crate->getBoards()[0], built.crate->getBoards()[0]);
    EXPECT_EQ(built.crate->getSystemPropertyFloats()[0], built.crate->getSystemPropertyFloats()[0]);
}

}  // namespace
}  // namespace modeltest
