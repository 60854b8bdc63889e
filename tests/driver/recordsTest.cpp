// recordsTest.cpp - with a record-name prefix set, each port loads the
// records of its parameters: the macro texts the templates get, and the
// records the real record loader makes of them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <envDefs.h>

#include "driverSupport.h"
#include "pollPeriod.h"

using namespace drivertest;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using Fields = std::map<std::string, std::string>;

namespace {

// Standard error without the lines about parameters of a type the library
// leaves out (the default crate has some).
std::string withoutUnsupportedTypeLines(const std::string &err)
{
    std::istringstream lines(err);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(". Unsupported type = ") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return kept;
}

Record record(const std::string &name)
{
    const std::optional<Record> found = findRecord(name);
    if (!found) {
        ADD_FAILURE() << "no record " << name;
        return Record{"missing", name, {}};
    }
    return *found;
}

// The fields that the record's template sets, as the record holds them.
Fields templateFields(const std::string &name)
{
    static const std::map<std::string, std::vector<std::string>> fieldsByType = {
        {"ai", {"DESC", "DTYP", "INP", "SCAN", "EGU", "LOPR", "HOPR", "PREC"}},
        {"ao", {"DESC", "DTYP", "OUT", "SCAN", "EGU", "LOPR", "HOPR", "DRVL", "DRVH", "PREC"}},
        {"bi", {"DESC", "DTYP", "INP", "SCAN", "ZNAM", "ONAM", "OSV"}},
        {"bo", {"DESC", "DTYP", "OUT", "SCAN", "ZNAM", "ONAM"}},
        {"longin", {"DESC", "DTYP", "INP", "SCAN"}},
        {"longout", {"DESC", "DTYP", "OUT", "SCAN"}},
        {"stringin", {"DESC", "DTYP", "INP", "SCAN"}},
        {"stringout", {"DESC", "DTYP", "OUT", "SCAN"}},
    };
    const Record found = record(name);
    const auto fields = fieldsByType.find(found.type);
    if (fields == fieldsByType.end()) {
        ADD_FAILURE() << name << " is a " << found.type;
        return {};
    }
    return fieldsOf(found, fields->second);
}

// The prefix of the test that runs: each has its own.
std::string testPrefix;

class Records : public testing::Test {
protected:
    void SetUp() override
    {
        registerSupport();
        testPrefix = uniquePrefix("TST");
        MorvaneSetEpicsPrefix(testPrefix.c_str());
        deleteRecords();
        clearLoadCalls();
    }

    // Configures a fresh port (or the one named) on crate; the port's name.
    // The loader took every macro text without an error.
    std::string configured(const hvsim::CrateDescription &crate, std::string port = "")
    {
        hvsim::useCrate(crate);
        if (port.empty()) {
            port = uniquePort("rec");
        }
        const Console console = configure(port);
        EXPECT_EQ(withoutUnsupportedTypeLines(console.err), "")
            << "neither the driver nor the loader complains";
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
        for (const LoadCall &call : loadCalls()) {
            EXPECT_EQ(call.status, 0) << call.file << " " << call.macros;
        }
        return port;
    }
};

std::vector<std::string> files(const std::vector<LoadCall> &calls)
{
    std::vector<std::string> result;
    for (const LoadCall &call : calls) {
        result.push_back(call.file);
    }
    return result;
}

std::vector<std::string> macroTexts(const std::vector<LoadCall> &calls)
{
    std::vector<std::string> result;
    for (const LoadCall &call : calls) {
        result.push_back(call.macros);
    }
    return result;
}

hvsim::Board channelBoard(std::vector<hvsim::Parameter> channelParameters, int channels = 1,
                          std::vector<hvsim::Parameter> boardParameters = {})
{
    return board("A1536", std::move(boardParameters),
                 std::vector<std::vector<hvsim::Parameter>>(channels, channelParameters));
}

// A read-write numeric channel parameter, and a read-only board status word
// of the same board.  The templates come along EPICS_DB_INCLUDE_PATH: the
// tests run where there is no db/.
TEST_F(Records, NumericChannelParameterAndBoardStatusOfSlotThree)
{
    const std::string port = configured(
        crateWith({}, {std::nullopt, std::nullopt, std::nullopt,
                       channelBoard({numeric("V0Set", hvsim::modeRW, 10, 0, 8000)}, 6,
                                    {word("BdStatus", hvsim::typeBdStatus, hvsim::modeRO, 0)})}));

    const std::string input = "P=" + testPrefix + ",PORT=" + port +
                              ",PARAM=S03_C05_V0SET,DESC='Slot 3, Ch 5, V0Set (RW)',"
                              "EGU=V,LOPR=0,HOPR=8000,SCAN=1 second,R=S03:C05:V0SET:Rd";
    const std::vector<LoadCall> v0set = loadCallsFor(port, "S03_C05_V0SET");
    EXPECT_THAT(files(v0set), ElementsAre("ai.template", "ao.template"));
    EXPECT_THAT(macroTexts(v0set),
                ElementsAre(input, input + ",DRVL=0,DRVH=8000,R=S03:C05:V0SET:St"));

    const std::string link = "@asyn(" + port + ",0,1)S03_C05_V0SET";
    EXPECT_EQ(record(testPrefix + "S03:C05:V0SET:Rd").type, "ai");
    EXPECT_EQ(templateFields(testPrefix + "S03:C05:V0SET:Rd"),
              (Fields{{"DESC", "Slot 3, Ch 5, V0Set (RW)"},
                      {"DTYP", "asynFloat64"},
                      {"INP", link},
                      {"SCAN", "1 second"},
                      {"EGU", "V"},
                      {"LOPR", "0"},
                      {"HOPR", "8000"},
                      {"PREC", "3"}}));
    EXPECT_EQ(record(testPrefix + "S03:C05:V0SET:St").type, "ao");
    EXPECT_EQ(templateFields(testPrefix + "S03:C05:V0SET:St"),
              (Fields{{"DESC", "Slot 3, Ch 5, V0Set (RW)"},
                      {"DTYP", "asynFloat64"},
                      {"OUT", link},
                      {"SCAN", "Passive"},
                      {"EGU", "V"},
                      {"LOPR", "0"},
                      {"HOPR", "8000"},
                      {"DRVL", "0"},
                      {"DRVH", "8000"},
                      {"PREC", "3"}}));

    const std::vector<std::string> bdStatus = macroTexts(loadCallsFor(port, "S03_BDSTATUS"));
    ASSERT_EQ(bdStatus.size(), 6u);
    const std::string status =
        "P=" + testPrefix + ",PORT=" + port + ",PARAM=S03_BDSTATUS,ZNAM=Off,ONAM=On";
    EXPECT_EQ(bdStatus.front(), status + ",SCAN=1 second,MASK=1,DESC=Bd is in power-fail status,"
                                         "R=S03:BDSTATUS_PF:Rd,OSV=MAJOR");
    EXPECT_EQ(bdStatus.back(), status + ",SCAN=1 second,MASK=32,DESC=Bd is in over-temperature "
                                        "status,R=S03:BDSTATUS_OT:Rd,OSV=MAJOR");
    // The board's channels have V0Set: the whole-board V0Set command.
    EXPECT_EQ(record(testPrefix + "S03:ALL:V0SET:St").type, "ao");
    EXPECT_EQ(records().size(), 6u * 2u + 6u + 1u) << "no other record";
}

// Started in the module's top directory, the driver names the templates
// below db/, and the loader reads them from there.
TEST_F(Records, TemplatesBelowTheWorkingDirectoryComeFirst)
{
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(MORVANE_TOP), 0);
    const std::string port = configured(
        crateWith({property("TempAlarm", hvsim::propReal, hvsim::modeRW, 55),
                   property("HVClkConf", hvsim::propUInt32, hvsim::modeRO, 1)},
                  {channelBoard({onOff("Pw", hvsim::modeRW, true),
                                 word("Status", hvsim::typeChStatus, hvsim::modeWO, 0)})}));
    ASSERT_EQ(chdir(here), 0);

    std::set<std::string> files;
    for (const LoadCall &call : loadCalls()) {
        files.insert(call.file);
    }
    EXPECT_EQ(files, (std::set<std::string>{"db/ai.template", "db/ao.template", "db/bi.template",
                                            "db/bo.template", "db/longin.template"}));
    EXPECT_EQ(record(testPrefix + "C:TEMPALARM:St").fields.at("OUT"),
              "@asyn(" + port + ",0,1)C_TEMPALARM");
    EXPECT_EQ(records().size(), loadCalls().size());
}

// A bit's row of the driver's table, with the severity its input record
// raises while the bit is set ("" none).
struct StatusBit {
    int key;
    const char *suffix;
    const char *desc;
    const char *severity;
};

const StatusBit boardChannelStatusBits[] = {
    {1, "_ON", "Ch is on", ""},
    {2, "_RU", "Ch is ramping up", ""},
    {4, "_RD", "Ch is ramping down", ""},
    {8, "_OC", "Ch is in overcurrent", "MAJOR"},
    {16, "_OV", "Ch is in overvoltage", "MINOR"},
    {32, "_UV", "Ch is in undervoltage", "MINOR"},
    {64, "_ET", "Ch is in external trip", "MAJOR"},
    {128, "_MV", "Ch is in max V", "MAJOR"},
    {256, "_ED", "Ch is in external disable", "MAJOR"},
    {512, "_IT", "Ch is in internal trip", "MAJOR"},
    {1024, "_CE", "Ch is in calibration error", "MAJOR"},
    {2048, "_UN", "Ch is unplugged", "MAJOR"},
};

std::vector<StatusBit> channelStatusBits()
{
    std::vector<StatusBit> bits(std::begin(boardChannelStatusBits),
                                std::end(boardChannelStatusBits));
    bits.push_back({8192, "_OVP", "Ch is in OverVoltage Protection", "MAJOR"});
    bits.push_back({16384, "_PF", "Ch is in Power Fail", "MAJOR"});
    bits.push_back({32768, "_TE", "Ch is in Temperature Error", "MAJOR"});
    return bits;
}

const StatusBit boardStatusBits[] = {
    {1, "_PF", "Bd is in power-fail status", "MAJOR"},
    {2, "_FCE", "Bd has a firmware checksum error", "MAJOR"},
    {4, "_CEHV", "Bd has calibration error on HV", "MAJOR"},
    {8, "_CET", "Bd has a calibration error on temp", "MINOR"},
    {16, "_UT", "Bd is in under-temperature status", "MINOR"},
    {32, "_OT", "Bd is in over-temperature status", "MAJOR"},
};

// Checks the records of one status word: for each direction the mode
// allows, one record per bit in ascending bit order, inputs first.
void expectStatusRecords(const std::string &port, const std::string &param,
                         const std::string &recordName, const std::vector<StatusBit> &bits,
                         bool input, bool output)
{
    SCOPED_TRACE(param);
    std::vector<std::string> expectedTexts;
    std::vector<std::string> expectedFiles;
    const std::string base =
        "P=" + testPrefix + ",PORT=" + port + ",PARAM=" + param + ",ZNAM=Off,ONAM=On";
    for (const bool out : {false, true}) {
        if (!(out ? output : input)) {
            continue;
        }
        for (const StatusBit &bit : bits) {
            const std::string name = recordName + bit.suffix + (out ? ":St" : ":Rd");
            const bool alarms = !out && bit.severity[0] != '\0';
            expectedTexts.push_back(base + (out ? ",SCAN=Passive" : ",SCAN=1 second") + ",MASK=" +
                                    std::to_string(bit.key) + ",DESC=" + bit.desc + ",R=" + name +
                                    (alarms ? std::string(",OSV=") + bit.severity : ""));
            expectedFiles.push_back(out ? "bo.template" : "bi.template");

            EXPECT_EQ(record(testPrefix + name).type, out ? "bo" : "bi");
            Fields expected{{"DESC", bit.desc},
                            {"DTYP", "asynUInt32Digital"},
                            {out ? "OUT" : "INP",
                             "@asynMask(" + port + ",0," + std::to_string(bit.key) + ",1)" + param},
                            {"SCAN", out ? "Passive" : "1 second"},
                            {"ZNAM", "Off"},
                            {"ONAM", "On"}};
            if (!out) {
                expected["OSV"] = alarms ? bit.severity : "NO_ALARM";
            }
            EXPECT_EQ(templateFields(testPrefix + name), expected);
        }
    }
    const std::vector<LoadCall> calls = loadCallsFor(port, param);
    EXPECT_THAT(macroTexts(calls), ElementsAreArray(expectedTexts));
    EXPECT_THAT(files(calls), ElementsAreArray(expectedFiles));
}

TEST_F(Records, StatusWordsGetOneRecordPerBitOfTheirTable)
{
    using namespace hvsim;
    const std::string port = configured(crateWith(
        {}, {channelBoard(
                {word("Status", typeChStatus, modeRO, 0), word("StatusRW", typeChStatus, modeRW, 0),
                 word("StatusWO", typeChStatus, modeWO, 0), word("StatusQ", typeChStatus, 3, 0)},
                1,
                {word("ChStat", typeChStatus, modeRO, 0),
                 word("BdStatus", typeBdStatus, modeRW, 0)})}));

    const std::vector<StatusBit> boardChannel(std::begin(boardChannelStatusBits),
                                              std::end(boardChannelStatusBits));
    const std::vector<StatusBit> board(std::begin(boardStatusBits), std::end(boardStatusBits));
    expectStatusRecords(port, "S00_C00_STATUS", "S00:C00:STATUS", channelStatusBits(), true, false);
    expectStatusRecords(port, "S00_C00_STATUSRW", "S00:C00:STATUSRW", channelStatusBits(), true,
                        true);
    expectStatusRecords(port, "S00_C00_STATUSWO", "S00:C00:STATUSWO", channelStatusBits(), false,
                        true);
    expectStatusRecords(port, "S00_C00_STATUSQ", "S00:C00:STATUSQ", channelStatusBits(), false,
                        false);
    expectStatusRecords(port, "S00_CHSTAT", "S00:CHSTAT", boardChannel, true, false);
    expectStatusRecords(port, "S00_BDSTATUS", "S00:BDSTATUS", board, true, true);

    for (const LoadCall &call : loadCalls()) {
        EXPECT_THAT(call.macros, Not(HasSubstr("MASK=4096,")));
    }
    EXPECT_EQ(records().size(), loadCalls().size());
}

// The records each access mode gives, for every kind of item.
TEST_F(Records, ModeDecidesWhichRecordsAreLoaded)
{
    using namespace hvsim;
    struct Kind {
        const char *stem;
        const char *input;
        const char *output;
    };
    const Kind kinds[] = {
        {"Int", "longin", "longout"}, {"Flt", "ai", "ao"},  {"Str", "stringin", "stringout"},
        {"Num", "ai", "ao"},          {"Sw", "bi", "bo"},   {"Bin", "longin", "longout"},
        {"BdNum", "ai", "ao"},        {"BdSw", "bi", "bo"},
    };
    const struct {
        const char *suffix;
        unsigned mode;
    } modes[] = {{"RO", modeRO}, {"WO", modeWO}, {"RW", modeRW}, {"Q", 3}};

    std::vector<Property> properties;
    std::vector<Parameter> channel;
    std::vector<Parameter> boardParameters;
    for (const auto &m : modes) {
        const std::string s = m.suffix;
        properties.push_back(property("Int" + s, propInt16, m.mode, 1));
        properties.push_back(property("Flt" + s, propReal, m.mode, 1));
        properties.push_back(property("Str" + s, propString, m.mode, 0, "x"));
        channel.push_back(numeric("Num" + s, m.mode, 1, 0, 10));
        channel.push_back(onOff("Sw" + s, m.mode, true));
        channel.push_back(word("Bin" + s, typeBinary, m.mode, 1));
        boardParameters.push_back(numeric("BdNum" + s, m.mode, 1, 0, 10));
        boardParameters.push_back(onOff("BdSw" + s, m.mode, true));
    }
    const std::string port =
        configured(crateWith(properties, {channelBoard(channel, 1, boardParameters)}));

    for (const Kind &kind : kinds) {
        for (const auto &m : modes) {
            const std::string stem = std::string(kind.stem) + m.suffix;
            const std::string upper = [&] {
                std::string text;
                for (const char c : stem) {
                    text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                return text;
            }();
            const bool property =
                stem.rfind("Int", 0) == 0 || stem.rfind("Flt", 0) == 0 || stem.rfind("Str", 0) == 0;
            const bool boardItem = stem.rfind("Bd", 0) == 0;
            const std::string param = property    ? "C_" + upper
                                      : boardItem ? "S00_" + upper
                                                  : "S00_C00_" + upper;
            const std::string recordName = property    ? "C:" + upper
                                           : boardItem ? "S00:" + upper
                                                       : "S00:C00:" + upper;
            SCOPED_TRACE(param);
            const std::string mode = m.suffix;
            std::vector<std::pair<std::string, std::string>> expected;  // type, record
            if (mode == "RO" || mode == "RW") {
                expected.emplace_back(kind.input, testPrefix + recordName + ":Rd");
            }
            if (mode == "WO" || mode == "RW") {
                expected.emplace_back(kind.output, testPrefix + recordName + ":St");
            }
            std::vector<std::string> expectedFiles;
            for (const auto &[type, name] : expected) {
                expectedFiles.push_back(type + ".template");
                EXPECT_EQ(record(name).type, type);
            }
            EXPECT_THAT(files(loadCallsFor(port, param)), ElementsAreArray(expectedFiles));
            if (mode == "Q") {
                EXPECT_FALSE(findRecord(testPrefix + recordName + ":Rd"));
                EXPECT_FALSE(findRecord(testPrefix + recordName + ":St"));
            }
        }
    }
    EXPECT_EQ(parameters(port).size(), std::size(kinds) * std::size(modes))
        << "every item is registered, \"?\" ones too";
    EXPECT_EQ(records().size(), loadCalls().size());
}

// The exact macro texts of read-write items of each kind: an output's text
// is its input's text and more.
TEST_F(Records, ReadWriteItemsOfEachKind)
{
    using namespace hvsim;
    const std::string port = configured(crateWith(
        {property("HVClkConf", propUInt32, modeRW, 1), property("TempAlarm", propReal, modeRW, 55),
         property("Name", propString, modeRW, 0, "crate")},
        {channelBoard({onOff("Pw", modeRW, true), word("ChToGroup", typeBinary, modeRW, 2)}, 1,
                      {onOff("ClkEn", modeRW, false, "Enabled", "Disabled")})}));
    const std::string link = "P=" + testPrefix + ",PORT=" + port + ",PARAM=";

    const struct {
        const char *param;
        std::string input;
        std::string outputMore;
    } cases[] = {
        {"C_HVCLKCONF",
         link + "C_HVCLKCONF,DESC='Chassis, HVClkConf (RW)',R=C:HVCLKCONF:Rd,SCAN=1 second",
         ",R=C:HVCLKCONF:St"},
        {"C_TEMPALARM",
         link + "C_TEMPALARM,DESC='Chassis, TempAlarm (RW)',EGU=,LOPR=,HOPR=,SCAN=1 "
                "second,R=C:TEMPALARM:Rd",
         ",DRVL=,DRVH=,R=C:TEMPALARM:St"},
        {"C_NAME", link + "C_NAME,DESC='Chassis, Name (RW)',NELM=4096,R=C:NAME:Rd,SCAN=1 second",
         ",R=C:NAME:St"},
        {"S00_C00_PW",
         link + "S00_C00_PW,DESC='Slot 0, Ch 0, Pw (RW)',ZNAM=Off,ONAM=On,MASK=1,SCAN=1 "
                "second,R=S00:C00:PW:Rd",
         ",R=S00:C00:PW:St"},
        {"S00_CLKEN",
         link + "S00_CLKEN,DESC='Slot 0, ClkEn (RW)',ZNAM=Disabled,ONAM=Enabled,MASK=1,SCAN=1 "
                "second,R=S00:CLKEN:Rd",
         ",R=S00:CLKEN:St"},
        {"S00_C00_CHTOGROUP",
         link + "S00_C00_CHTOGROUP,DESC='Slot 0, Ch 0, ChToGroup "
                "(RW)',R=S00:C00:CHTOGROUP:Rd,SCAN=1 second",
         ",R=S00:C00:CHTOGROUP:St"},
    };
    for (const auto &c : cases) {
        EXPECT_THAT(macroTexts(loadCallsFor(port, c.param)),
                    ElementsAre(c.input, c.input + c.outputMore));
    }

    const auto fields = templateFields;
    const std::string asyn = "@asyn(" + port + ",0,1)";
    EXPECT_EQ(fields(testPrefix + "C:HVCLKCONF:Rd"), (Fields{{"DESC", "Chassis, HVClkConf (RW)"},
                                                             {"DTYP", "asynInt32"},
                                                             {"INP", asyn + "C_HVCLKCONF"},
                                                             {"SCAN", "1 second"}}));
    EXPECT_EQ(fields(testPrefix + "C:HVCLKCONF:St"), (Fields{{"DESC", "Chassis, HVClkConf (RW)"},
                                                             {"DTYP", "asynInt32"},
                                                             {"OUT", asyn + "C_HVCLKCONF"},
                                                             {"SCAN", "Passive"}}));
    EXPECT_EQ(fields(testPrefix + "C:TEMPALARM:St"), (Fields{{"DESC", "Chassis, TempAlarm (RW)"},
                                                             {"DTYP", "asynFloat64"},
                                                             {"OUT", asyn + "C_TEMPALARM"},
                                                             {"SCAN", "Passive"},
                                                             {"EGU", ""},
                                                             {"LOPR", "0"},
                                                             {"HOPR", "0"},
                                                             {"DRVL", "0"},
                                                             {"DRVH", "0"},
                                                             {"PREC", "3"}}))
        << "an empty limit is 0";
    EXPECT_EQ(fields(testPrefix + "C:NAME:Rd"), (Fields{{"DESC", "Chassis, Name (RW)"},
                                                        {"DTYP", "asynOctetRead"},
                                                        {"INP", asyn + "C_NAME"},
                                                        {"SCAN", "1 second"}}));
    EXPECT_EQ(fields(testPrefix + "C:NAME:St"), (Fields{{"DESC", "Chassis, Name (RW)"},
                                                        {"DTYP", "asynOctetWrite"},
                                                        {"OUT", asyn + "C_NAME"},
                                                        {"SCAN", "Passive"}}));
    EXPECT_EQ(fields(testPrefix + "S00:CLKEN:Rd"),
              (Fields{{"DESC", "Slot 0, ClkEn (RW)"},
                      {"DTYP", "asynUInt32Digital"},
                      {"INP", "@asynMask(" + port + ",0,1,1)S00_CLKEN"},
                      {"SCAN", "1 second"},
                      {"ZNAM", "Disabled"},
                      {"ONAM", "Enabled"},
                      {"OSV", "NO_ALARM"}}));
    EXPECT_EQ(fields(testPrefix + "S00:CLKEN:St"),
              (Fields{{"DESC", "Slot 0, ClkEn (RW)"},
                      {"DTYP", "asynUInt32Digital"},
                      {"OUT", "@asynMask(" + port + ",0,1,1)S00_CLKEN"},
                      {"SCAN", "Passive"},
                      {"ZNAM", "Disabled"},
                      {"ONAM", "Enabled"}}));
    EXPECT_EQ(record(testPrefix + "S00:C00:CHTOGROUP:St").type, "longout");
    EXPECT_EQ(records().size(), loadCalls().size());
}

// Limits in the stream's default number format; the records hold the
// numbers of those texts.
TEST_F(Records, LimitsAreWrittenWithSixSignificantDigits)
{
    const struct {
        float min, max;
        const char *minText, *maxText;
    } cases[] = {
        {0, 1.5e6f, "0", "1.5e+06"},
        {0.1f, 8000, "0.1", "8000"},
        {-20, 0.5f, "-20", "0.5"},
        {0.0001f, 123456789.0f, "0.0001", "1.23457e+08"},
        {0.00001f, 999999, "1e-05", "999999"},
    };
    std::vector<hvsim::Parameter> channel;
    for (size_t i = 0; i < std::size(cases); ++i) {
        channel.push_back(
            numeric("N" + std::to_string(i), hvsim::modeRW, 0, cases[i].min, cases[i].max));
    }
    const std::string port = configured(crateWith({}, {channelBoard(channel)}));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string param = "S00_C00_N" + std::to_string(i);
        const std::vector<std::string> texts = macroTexts(loadCallsFor(port, param));
        ASSERT_EQ(texts.size(), 2u) << param;
        const std::string limits =
            std::string(",LOPR=") + cases[i].minText + ",HOPR=" + cases[i].maxText + ",";
        EXPECT_THAT(texts[0], HasSubstr(limits));
        EXPECT_THAT(texts[1], HasSubstr(std::string(",DRVL=") + cases[i].minText +
                                        ",DRVH=" + cases[i].maxText + ",R="));
        const Record output = record(testPrefix + "S00:C00:N" + std::to_string(i) + ":St");
        for (const auto &[field, text] :
             {std::pair{"DRVL", cases[i].minText}, std::pair{"DRVH", cases[i].maxText},
              std::pair{"LOPR", cases[i].minText}, std::pair{"HOPR", cases[i].maxText}}) {
            EXPECT_EQ(std::stod(output.fields.at(field)), std::stod(text)) << param << " " << field;
        }
    }
}

// The prefix that counts for a port is the last non-empty one set before
// its configuration.  A prefix whose records another port has loaded gives
// the next port its parameters but no records, with one line, and leaves
// the other port's records as they were; a port whose configuration failed
// loaded none and leaves the prefix free.
TEST_F(Records, EachPortTakesThePrefixSetBeforeItAndNoPrefixServesTwoPorts)
{
    hvsim::CrateDescription crate =
        crateWith({property("Temp", hvsim::propReal, hvsim::modeRO, 1)});
    hvsim::useCrate(crate);
    const std::string a = uniquePrefix("A");
    MorvaneSetEpicsPrefix(a.c_str());
    const std::string first = uniquePort("pfx");
    Console console = configure(first);
    EXPECT_EQ(console.out.substr(console.out.rfind("Autogeneration")),
              "Autogeneration of PVs is enabled with prefix '" + a + "'\n");
    EXPECT_THAT(console.err, IsEmpty());

    MorvaneSetEpicsPrefix("");
    MorvaneSetEpicsPrefix(nullptr);
    const std::string second = uniquePort("pfx");
    console = configure(second);
    EXPECT_EQ(console.err, "MorvaneConfig: port '" + second + "': no records loaded: the prefix '" +
                               a + "' is already used by the records of port '" + first + "'\n");
    EXPECT_THAT(console.out, Not(HasSubstr("Autogeneration")));
    EXPECT_EQ(driverOf(second)->getConfigurationError(), "");
    EXPECT_THAT(parameters(second), ElementsAre("C_TEMP Float64"));
    EXPECT_THAT(loadCallsFor(second, "C_TEMP"), IsEmpty());

    const std::string b = uniquePrefix("B");
    MorvaneSetEpicsPrefix(b.c_str());
    crate.password = "another";
    hvsim::useCrate(crate);
    const std::string refused = uniquePort("pfx");
    EXPECT_THAT(configure(refused).err, HasSubstr("not configured: CAENHV_InitSystem: "));
    crate.password = "admin";
    hvsim::useCrate(crate);
    const std::string third = uniquePort("pfx");
    console = configure(third);
    EXPECT_THAT(console.err, IsEmpty());
    EXPECT_THAT(console.out,
                HasSubstr("Autogeneration of PVs is enabled with prefix '" + b + "'\n"));

    EXPECT_THAT(macroTexts(loadCallsFor(first, "C_TEMP")),
                ElementsAre(HasSubstr("P=" + a + ",PORT=" + first + ",")));
    EXPECT_THAT(macroTexts(loadCallsFor(third, "C_TEMP")),
                ElementsAre(HasSubstr("P=" + b + ",PORT=" + third + ",")));
    EXPECT_EQ(record(a + "C:TEMP:Rd").fields.at("INP"), "@asyn(" + first + ",0,1)C_TEMP");
    EXPECT_EQ(record(b + "C:TEMP:Rd").fields.at("INP"), "@asyn(" + third + ",0,1)C_TEMP");
    EXPECT_EQ(records().size(), 2u);
}

// Every character a prefix may hold makes records the loader takes.
TEST_F(Records, PrefixOfEveryAllowedCharacterLoads)
{
    const std::string prefix = "Ok_-+:[]<>;" + uniquePrefix("Z");
    MorvaneSetEpicsPrefix(prefix.c_str());
    const std::string port = configured(
        crateWith({property("Temp", hvsim::propReal, hvsim::modeRW, 1)},
                  {channelBoard({word("Status", hvsim::typeChStatus, hvsim::modeRO, 0)})}));
    ASSERT_EQ(loadCalls().size(), 2u + 15u);
    for (const Record &r : records({"INP", "OUT"})) {
        EXPECT_EQ(r.name.rfind(prefix, 0), 0u) << r.name;
    }
    EXPECT_EQ(records().size(), loadCalls().size());
    EXPECT_EQ(record(prefix + "C:TEMP:St").fields.at("OUT"), "@asyn(" + port + ",0,1)C_TEMP");
}

// A prefix of the length the driver allows for a crate gives a longest
// record name of exactly 60 characters, which the loader takes; one more
// character and the port gets no records, with the line that says how long
// the prefix may be.
TEST_F(Records, LongestRecordNameDecidesTheLongestPrefix)
{
    using namespace hvsim;
    const struct {
        const char *what;
        CrateDescription crate;
        const char *longest;  // the longest record name without the prefix
        const char *pollPeriod;
    } cases[] = {
        {"the small crate", smallCrate(), "S00:C00:STATUS_OVP:Rd", "0"},
        {"a long property name",
         crateWith({property("AVeryLongPropertyNameOf26X", propReal, modeRW, 1)},
                   {channelBoard({word("Status", typeChStatus, modeRO, 0)})}),
         "C:AVERYLONGPROPERTYNAMEOF26X:Rd", "0"},
        {"a board status word",
         crateWith({}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt,
                        board("A1536", {word("BdStWord", typeBdStatus, modeRW, 0)}, {})}),
         "S12:BDSTWORD_CEHV:St", "0"},
        {"a write-only channel status",
         crateWith({}, {channelBoard({word("ChStatus", typeChStatus, modeWO, 0),
                                      numeric("V0Set", modeRW, 1, 0, 10)},
                                     101)}),
         "S00:C100:CHSTATUS_OVP:St", "0"},
        // Beyond the health records of poll mode (DRV:POLL_OVERRUNS:Rd, 20
        // characters) and the status bits of a short word.
        {"the status summaries of a board in slot 10000, in poll mode",
         [] {
             CrateDescription crate;
             crate.slots.resize(10001);
             crate.slots[10000] = board("A1536", {}, {{word("X", typeChStatus, modeRO, 0)}});
             return crate;
         }(),
         "SUM:S10000:RAMPING:Rd", "1000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const size_t allowed = 60 - std::string(c.longest).size();
        const auto prefixOf = [](size_t length) {
            const std::string tail = uniquePrefix("L");
            return std::string(length - tail.size(), 'L') + tail;
        };

        MorvaneSetPollPeriod(c.pollPeriod);
        deleteRecords();
        clearLoadCalls();
        const std::string tooLong = prefixOf(allowed + 1);
        MorvaneSetEpicsPrefix(tooLong.c_str());
        hvsim::useCrate(c.crate);
        const std::string refused = uniquePort("long");
        const Console console = configure(refused);
        EXPECT_EQ(withoutUnsupportedTypeLines(console.err),
                  "MorvaneConfig: port '" + refused +
                      "': no records loaded: its longest record name would have 61 characters, "
                      "more than the 60 EPICS allows; the prefix may have at most " +
                      std::to_string(allowed) + " characters for this crate\n");
        EXPECT_THAT(console.out, Not(HasSubstr("Autogeneration")));
        EXPECT_THAT(loadCalls(), IsEmpty());
        EXPECT_THAT(parameters(refused), Not(IsEmpty()));

        const std::string fits = prefixOf(allowed);
        MorvaneSetEpicsPrefix(fits.c_str());
        const std::string port = configured(c.crate);
        ASSERT_FALSE(loadCalls().empty());
        size_t longest = 0;
        for (const Record &r : records({"NAME"})) {
            longest = std::max(longest, r.name.size());
        }
        EXPECT_EQ(longest, 60u);
        EXPECT_EQ(records().size(), loadCalls().size()) << "the loader took every record";
        EXPECT_EQ(record(fits + c.longest).name.size(), 60u);
        MorvaneSetPollPeriod("0");
    }
}

// The templates neither below db/ of the working directory nor along
// EPICS_DB_INCLUDE_PATH, or only some of them: the port gets its parameters
// and no records, with one line that says where they were looked for, and
// the prefix stays free.  The tests run in O.<arch>, which has no db/.
TEST_F(Records, TemplatesThatCannotBeFoundLoadNoRecords)
{
    const std::string some = "/tmp/morvane_some_templates_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(some.c_str(), 0700), 0);
    for (const char *type : {"ai", "ao", "bi", "bo", "longin", "longout", "stringin"}) {
        std::ofstream(some + "/" + type + ".template")
            << readFile(std::string(MORVANE_TOP "/db/") + type + ".template");
    }
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const std::string path = getenv("EPICS_DB_INCLUDE_PATH");
    const struct {
        const char *what;
        std::optional<std::string> includePath;
        bool found;
    } cases[] = {
        {"a directory that does not exist", std::string("/nonexistent/db"), false},
        {"all but the stringout template", some, false},
        {"no path", std::nullopt, false},
        {"an empty path", std::string(""), false},
        {"the second directory of the path", "/nonexistent/db:" + path, true},
    };
    hvsim::useCrate(crateWith({property("Name", hvsim::propString, hvsim::modeRW, 0, "x")}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.includePath) {
            epicsEnvSet("EPICS_DB_INCLUDE_PATH", c.includePath->c_str());
        } else {
            epicsEnvUnset("EPICS_DB_INCLUDE_PATH");
        }
        clearLoadCalls();
        const std::string prefix = uniquePrefix("T");
        MorvaneSetEpicsPrefix(prefix.c_str());
        const std::string port = uniquePort("tpl");
        const Console console = configure(port);
        epicsEnvSet("EPICS_DB_INCLUDE_PATH", path.c_str());
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
        EXPECT_THAT(parameters(port), ElementsAre("C_NAME Octet"));
        if (c.found) {
            EXPECT_THAT(console.err, IsEmpty());
            EXPECT_EQ(loadCalls().size(), 2u);
            EXPECT_TRUE(findRecord(prefix + "C:NAME:St"));
            continue;
        }
        EXPECT_EQ(console.err, "MorvaneConfig: port '" + port +
                                   "': no records loaded: the record templates were not found in "
                                   "db/ below '" +
                                   here + "' and EPICS_DB_INCLUDE_PATH '" +
                                   c.includePath.value_or("") + "'\n");
        EXPECT_THAT(console.out, Not(HasSubstr("Autogeneration")));
        EXPECT_THAT(loadCalls(), IsEmpty());
        const std::string next = uniquePort("tpl");
        EXPECT_THAT(configure(next).out,
                    HasSubstr("Autogeneration of PVs is enabled with prefix '" + prefix + "'\n"))
            << "the prefix is still free";
    }
    for (const char *type : {"ai", "ao", "bi", "bo", "longin", "longout", "stringin"}) {
        std::remove((some + "/" + type + ".template").c_str());
    }
    rmdir(some.c_str());
}

// Of two items named alike only the first gets records.
TEST_F(Records, SecondItemOfTheSameNameGetsNoRecords)
{
    hvsim::useCrate(crateWith({property("Fan Speed", hvsim::propInt32, hvsim::modeRW, 11),
                               property("FanSpeed", hvsim::propInt32, hvsim::modeRO, 22)}));
    const std::string port = uniquePort("dup");
    const Console console = configure(port);
    EXPECT_EQ(console.err, "MorvaneConfig: port '" + port +
                               "': system property 'FanSpeed' is named C_FANSPEED like system "
                               "property 'Fan Speed'; it gets no parameter and no record\n");
    EXPECT_THAT(files(loadCalls()), ElementsAre("longin.template", "longout.template"));
    EXPECT_EQ(record(testPrefix + "C:FANSPEED:Rd").fields.at("DESC"), "Chassis, Fan Speed (RW)");
    EXPECT_EQ(records().size(), 2u);
}

// A port name of any character the driver takes reaches the records'
// links as it is.
TEST_F(Records, PortNamesReachTheLinksAsTheyAre)
{
    hvsim::useCrate(crateWith({property("Temp", hvsim::propReal, hvsim::modeRO, 1)}));
    for (const char *stem : {"Q=X", "{X}", "A;B", "A#B", "A:B", "A%sB"}) {
        SCOPED_TRACE(stem);
        const std::string prefix = uniquePrefix("N");
        MorvaneSetEpicsPrefix(prefix.c_str());
        const std::string port = uniquePort(stem);
        clearLoadCalls();
        const Console console = configure(port);
        EXPECT_THAT(console.err, IsEmpty());
        ASSERT_EQ(loadCalls().size(), 1u);
        EXPECT_EQ(loadCalls()[0].status, 0);
        EXPECT_EQ(record(prefix + "C:TEMP:Rd").fields.at("INP"), "@asyn(" + port + ",0,1)C_TEMP");
    }
}

// The default simulated crate: every macro text loads without an error,
// each giving one record of its own.
TEST_F(Records, DefaultCrateLoadsEveryRecordCleanly)
{
    const std::string port = configured(hvsim::defaultCrate());
    const std::vector<LoadCall> calls = loadCalls();
    EXPECT_GT(calls.size(), 1000u);
    const std::vector<Record> loaded = records({"INP", "OUT"});
    EXPECT_EQ(loaded.size(), calls.size());
    std::set<std::string> names;
    for (const Record &r : loaded) {
        names.insert(r.name);
        EXPECT_EQ(r.name.rfind(testPrefix, 0), 0u) << r.name;
        const std::string link = r.fields.count("INP") ? r.fields.at("INP") : r.fields.at("OUT");
        EXPECT_THAT(link, HasSubstr("(" + port + ",0,")) << r.name;
    }
    EXPECT_EQ(names.size(), calls.size());
}

}  // namespace
