// recordTextsTest.cpp - the crate's texts and limits in the records a port
// loads: a text that no macro text can carry, or a name that makes no record
// name, costs its item its records (one line) and nothing else; every other
// text reaches the records as it is, single-quoted where the macro library
// would cut or change it; limits that make no range give their item none;
// and a whole-board command, which has no drive limits, refuses a value
// outside its channels' common range itself.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynShellCommands.h>

#include "driverSupport.h"

using namespace drivertest;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

class RecordTexts : public testing::Test {
protected:
    void SetUp() override { registerSupport(); }

    // A new port on crate, under a prefix of its own, with what it printed.
    struct Port {
        std::string name;
        Console console;
    };
    Port configured(const hvsim::CrateDescription &crate)
    {
        prefix = uniquePrefix("TX");
        MorvaneSetEpicsPrefix(prefix.c_str());
        deleteRecords();
        clearLoadCalls();
        hvsim::useCrate(crate);
        Port port{uniquePort("txt"), {}};
        port.console = configure(port.name);
        EXPECT_EQ(driverOf(port.name)->getConfigurationError(), "");
        for (const LoadCall &call : loadCalls()) {
            EXPECT_EQ(call.status, 0) << call.file << " " << call.macros;
        }
        return port;
    }

    std::string field(const std::string &record, const std::string &name)
    {
        const std::optional<Record> found = findRecord(prefix + record);
        if (!found) {
            ADD_FAILURE() << "no record " << prefix << record;
            return {};
        }
        const auto value = found->fields.find(name);
        return value != found->fields.end() ? value->second : "<no field " + name + ">";
    }

    std::string prefix;
};

std::vector<std::string> macroTexts(const std::vector<LoadCall> &calls)
{
    std::vector<std::string> texts;
    for (const LoadCall &call : calls) {
        texts.push_back(call.macros);
    }
    return texts;
}

using hvsim::modeRO;
using hvsim::modeRW;

// Beside every item under test: a property whose records must stay.
hvsim::Property bystander()
{
    return property("Temp", hvsim::propReal, modeRO, 30);
}

hvsim::CrateDescription withChannel(std::vector<hvsim::Parameter> parameters)
{
    return crateWith({bystander()}, {board("A1536", {}, {std::move(parameters)})});
}

hvsim::CrateDescription withPw(const std::string &onText, const std::string &offText = "Off")
{
    return withChannel({onOff("Pw", modeRW, true, onText, offText)});
}

const std::string nameRule = "a record name holds only letters, digits and _ - + : [ ] < > ;";

// Every macro value that comes from the crate, with each character no macro
// text can carry, and names that make no record name: one line names the
// item and the reason, the item keeps its asyn parameter, and the loader
// sees no text of it.
TEST_F(RecordTexts, AnItemWithATextNoMacroTextCarriesGetsNoRecords)
{
    using namespace hvsim;
    const struct {
        const char *what;
        CrateDescription crate;
        const char *param;  // the item's asyn parameter and its type
        std::string line;   // after "MorvaneConfig: port '<port>': "
    } cases[] = {
        {"a double quote in an on-state", withPw("On\"x"), "S00_C00_PW UInt32Digital",
         "slot 0, channel 0, parameter 'Pw' gets no records: its on-state text holds a double "
         "quote"},
        {"a backslash in an on-state", withPw("On\\x"), "S00_C00_PW UInt32Digital",
         "slot 0, channel 0, parameter 'Pw' gets no records: its on-state text holds a "
         "backslash"},
        {"a macro in an on-state", withPw("$(P)"), "S00_C00_PW UInt32Digital",
         "slot 0, channel 0, parameter 'Pw' gets no records: its on-state text holds a dollar "
         "sign"},
        {"a single quote in an on-state", withPw("it's on"), "S00_C00_PW UInt32Digital",
         "slot 0, channel 0, parameter 'Pw' gets no records: its on-state text holds a single "
         "quote"},
        {"a tab in an on-state", withPw("On\tx"), "S00_C00_PW UInt32Digital",
         "slot 0, channel 0, parameter 'Pw' gets no records: its on-state text holds a control "
         "character"},
        {"a line feed in an off-state", withPw("On", "Off\nSCAN"), "S00_C00_PW UInt32Digital",
         "slot 0, channel 0, parameter 'Pw' gets no records: its off-state text holds a control "
         "character"},
        {"a delete in an off-state", withPw("On", "Off\x7f"), "S00_C00_PW UInt32Digital",
         "slot 0, channel 0, parameter 'Pw' gets no records: its off-state text holds a control "
         "character"},
        {"a single quote in an off-state", withPw("On", "'),"), "S00_C00_PW UInt32Digital",
         "slot 0, channel 0, parameter 'Pw' gets no records: its off-state text holds a single "
         "quote"},
        {"a double quote in a board parameter's state",
         crateWith({bystander()},
                   {board("A1536", {onOff("ClkEn", modeRW, false, "En\"", "Dis")}, {})}),
         "S00_CLKEN UInt32Digital",
         "slot 0, parameter 'ClkEn' gets no records: its on-state text holds a double quote"},
        {"a numeric parameter whose name breaks out of its link",
         withChannel({numeric("Trip'),fi", modeRW, 1, 0, 10)}), "S00_C00_TRIP'),FI Float64",
         "slot 0, channel 0, parameter 'Trip'),fi' gets no records: its record name "
         "S00:C00:TRIP'),FI is not one: " +
             nameRule},
        {"a dot in a parameter's name", withChannel({numeric("Ch.Out", modeRO, 1, 0, 10)}),
         "S00_C00_CH.OUT Float64",
         "slot 0, channel 0, parameter 'Ch.Out' gets no records: its record name S00:C00:CH.OUT "
         "is not one: " +
             nameRule},
        {"a double quote in a binary parameter's name",
         withChannel({word("Grp\"", typeBinary, modeRW, 1)}), "S00_C00_GRP\" Int32",
         "slot 0, channel 0, parameter 'Grp\"' gets no records: its record name S00:C00:GRP\" is "
         "not one: " +
             nameRule},
        {"a dot in a status word's name", withChannel({word("St.W", typeChStatus, modeRO, 0)}),
         "S00_C00_ST.W UInt32Digital",
         "slot 0, channel 0, parameter 'St.W' gets no records: its record name S00:C00:ST.W is "
         "not one: " +
             nameRule},
        {"a double quote in a property's name",
         crateWith({bystander(), property("Temp\"X", propReal, modeRW, 1)}), "C_TEMP\"X Float64",
         "system property 'Temp\"X' gets no records: its record name C:TEMP\"X is not one: " +
             nameRule},
        {"a dollar sign in a string property's name",
         crateWith({bystander(), property("Nm$(P)", propString, modeRW, 0, "x")}), "C_NM$(P) Octet",
         "system property 'Nm$(P)' gets no records: its record name C:NM$(P) is not one: " +
             nameRule},
        {"a control character in a property's name",
         crateWith({bystander(), property("A\x01"
                                          "B",
                                          propInt32, modeRW, 1)}),
         "C_A\x01"
         "B Int32",
         "system property 'A\\x01B' gets no records: its record name C:A\\x01B is not one: " +
             nameRule},
        // Compacting takes the tab out of the name, not out of the description.
        {"a tab in a property's name",
         crateWith({bystander(), property("Fan\tSpeed", propInt32, modeRW, 1)}), "C_FANSPEED Int32",
         "system property 'Fan\\x09Speed' gets no records: its description holds a control "
         "character"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Port port = configured(c.crate);
        EXPECT_EQ(port.console.err, "MorvaneConfig: port '" + port.name + "': " + c.line + "\n");
        EXPECT_THAT(parameters(port.name), Contains(c.param)) << "the parameter stays";
        const std::string param = std::string(c.param).substr(0, std::string(c.param).find(' '));
        EXPECT_THAT(loadCallsFor(port.name, param), IsEmpty());
        for (const LoadCall &call : loadCalls()) {
            EXPECT_THAT(call.macros, Not(HasSubstr("PARAM=" + param + ","))) << call.macros;
        }
        EXPECT_EQ(field("C:TEMP:Rd", "INP"), "@asyn(" + port.name + ",0,1)C_TEMP");
        EXPECT_EQ(records().size(), loadCalls().size()) << "each text loaded one record";
    }
}

// Texts that the macro library would cut (commas, blanks at either end) or
// might read (= ( ) { } and the rest) go single-quoted and reach the records
// as they are; texts of the plain characters keep today's macro text.  The
// board's whole-board Pw takes its first channel's texts alike.
TEST_F(RecordTexts, EveryOtherTextReachesTheRecordsAsItIs)
{
    const struct {
        std::string text;
        bool quoted;
    } cases[] = {
        {"On,ASG=OPEN", true},
        {"a=b", true},
        {"(on)", true},
        {"{on}", true},
        {" lead", true},
        {"trail ", true},
        {"#1", true},
        {"on!", true},
        {"5 \xc2\xb5"
         "A",
         true},
        {"a&b|c", true},
        {"x@y*z", true},
        {"~^`", true},
        {"Turned on", false},
        {"A_b-c+d:e", false},
        {"[x]<y>;z", false},
        {"v1.2/3%", false},
        {"???", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        const Port port = configured(withPw(c.text));
        EXPECT_EQ(port.console.err, "");
        const std::string value = c.quoted ? "'" + c.text + "'" : c.text;
        const std::string base =
            "P=" + prefix + ",PORT=" + port.name +
            ",PARAM=S00_C00_PW,DESC='Slot 0, Ch 0, Pw (RW)',ZNAM=Off,ONAM=" + value +
            ",MASK=1,SCAN=1 second,R=S00:C00:PW:Rd";
        EXPECT_THAT(macroTexts(loadCallsFor(port.name, "S00_C00_PW")),
                    ElementsAre(base, base + ",R=S00:C00:PW:St"));
        EXPECT_THAT(macroTexts(loadCallsFor(port.name, "S00_ALL_PW")),
                    ElementsAre(HasSubstr(",ZNAM=Off,ONAM=" + value + ",MASK=1,")));
        for (const char *record : {"S00:C00:PW:Rd", "S00:C00:PW:St", "S00:ALL:PW:St"}) {
            EXPECT_EQ(field(record, "ONAM"), c.text) << record;
            EXPECT_EQ(field(record, "ZNAM"), "Off") << record;
            EXPECT_EQ(field(record, "DESC").rfind("Slot 0, ", 0), 0u) << record;
        }
        EXPECT_EQ(field("S00:C00:PW:St", "ASG"), "DEFAULT");
        EXPECT_EQ(field("S00:ALL:PW:St", "ASG"), "DEFAULT");
        EXPECT_EQ(records().size(), 1u + 3u) << "the property, Pw's two and the board's";
    }
}

// A status word's bit records carry the table's descriptions, not the
// word's crate-side name: a name whose compact form makes a record name
// gives the word its records, whatever blanks the name held.
TEST_F(RecordTexts, AStatusWordsRecordsDoNotCarryItsName)
{
    const Port port = configured(withChannel({word("Stat\tus", hvsim::typeChStatus, modeRO, 0)}));
    EXPECT_EQ(port.console.err, "");
    EXPECT_EQ(loadCallsFor(port.name, "S00_C00_STATUS").size(), 15u);
    EXPECT_EQ(field("S00:C00:STATUS_ON:Rd", "DESC"), "Ch is on");
}

// The crate's own limits of a numeric item that make no range (not finite,
// or the lower above the upper): the item's records get none, with one
// line, and its board no whole-board command, whose range would be unknown.
// A range of one value is a range.
TEST_F(RecordTexts, LimitsThatMakeNoRangeGiveTheItemNone)
{
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    const struct {
        float min, max;
        const char *shown;  // "Minval <min> and Maxval <max>"
        bool range;
    } cases[] = {
        {nan, 3000, "Minval nan and Maxval 3000", false},
        {0, inf, "Minval 0 and Maxval inf", false},
        {-inf, 3000, "Minval -inf and Maxval 3000", false},
        {10, 5, "Minval 10 and Maxval 5", false},
        {5, 5, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        const std::vector<hvsim::Parameter> fine = {numeric("V0Set", modeRW, 5, 0, 3000)};
        const Port port = configured(
            crateWith({bystander()}, {board("A1536", {numeric("BdV", modeRW, 5, c.min, c.max)},
                                            {{numeric("V0Set", modeRW, 5, c.min, c.max)}, fine})}));
        if (c.range) {
            EXPECT_EQ(port.console.err, "");
            EXPECT_EQ(field("S00:C00:V0SET:St", "DRVH"), "5");
            EXPECT_EQ(field("S00:ALL:V0SET:St", "HOPR"), "5");
            continue;
        }
        const std::string lead = "MorvaneConfig: port '" + port.name + "': ";
        const std::string tail = std::string(" gets no limits: the crate reports ") + c.shown +
                                 ", which make no range\n";
        EXPECT_EQ(port.console.err, lead + "slot 0, parameter 'BdV'" + tail + lead +
                                        "slot 0, channel 0, parameter 'V0Set'" + tail);
        for (const char *param : {"S00_BDV", "S00_C00_V0SET"}) {
            const std::vector<std::string> texts = macroTexts(loadCallsFor(port.name, param));
            ASSERT_EQ(texts.size(), 2u) << param;
            EXPECT_THAT(texts[0], HasSubstr(",EGU=V,LOPR=,HOPR=,SCAN=")) << param;
            EXPECT_THAT(texts[1], HasSubstr(",DRVL=,DRVH=,R=")) << param;
        }
        for (const char *name : {"LOPR", "HOPR", "DRVL", "DRVH"}) {
            EXPECT_EQ(field("S00:C00:V0SET:St", name), "0") << name;
            EXPECT_EQ(field("S00:BDV:St", name), "0") << name;
        }
        EXPECT_EQ(field("S00:C01:V0SET:St", "DRVH"), "3000") << "the other channel's stay";
        EXPECT_FALSE(findRecord(prefix + "S00:ALL:V0SET:St"));
    }
}

class WholeBoardLimits : public RecordTexts {
protected:
    // Three channels whose V0Set ranges share 10 to 2000 V.
    void SetUp() override
    {
        RecordTexts::SetUp();
        port = configured(crateWith({}, {board("A1536", {},
                                               {{numeric("V0Set", modeRW, 100, 0, 3000)},
                                                {numeric("V0Set", modeRW, 100, 10, 2000)},
                                                {numeric("V0Set", modeRW, 100, 0, 3000)}})}))
                   .name;
        driver = driverOf(port);
    }

    std::vector<double> channelValues() const
    {
        return {hvsim::channelValue(0, 0, "V0Set"), hvsim::channelValue(0, 1, "V0Set"),
                hvsim::channelValue(0, 2, "V0Set")};
    }

    std::string port;
    Morvane *driver = nullptr;
};

// Its record shows the range (LOPR, HOPR) and clamps nothing (no DRVL,
// DRVH), so that the port sees what was written.
TEST_F(WholeBoardLimits, TheRecordShowsTheRangeAndClampsNothing)
{
    EXPECT_THAT(macroTexts(loadCallsFor(port, "S00_ALL_V0SET")),
                ElementsAre("P=" + prefix + ",PORT=" + port +
                            ",PARAM=S00_ALL_V0SET,DESC='Slot 0, all channels, V0Set (WO)',EGU=V,"
                            "LOPR=10,HOPR=2000,DRVL=,DRVH=,R=S00:ALL:V0SET:St,READBACK=1"));
    EXPECT_EQ(field("S00:ALL:V0SET:St", "LOPR"), "10");
    EXPECT_EQ(field("S00:ALL:V0SET:St", "HOPR"), "2000");
    EXPECT_EQ(field("S00:ALL:V0SET:St", "DRVL"), "0");
    EXPECT_EQ(field("S00:ALL:V0SET:St", "DRVH"), "0");
    EXPECT_EQ(field("S00:C01:V0SET:St", "DRVL"), "10") << "a channel's own output clamps";
    EXPECT_EQ(field("S00:C01:V0SET:St", "DRVH"), "2000");
}

// A value outside the common range, NaN and the infinities included, is
// refused before any call, with the reason and the error line; one inside
// it, its ends included, goes to every channel in one call.
TEST_F(WholeBoardLimits, ThePortRefusesAValueOutsideTheChannelsCommonRange)
{
    asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    int index = -1;
    ASSERT_EQ(driver->findParam("S00_ALL_V0SET", &index), asynSuccess);
    const std::string start = "Driver 'Morvane', Port '" + port +
                              "', Method 'writeFloat64', Function number '" +
                              std::to_string(index) + "', parameter 'S00_ALL_V0SET' : ";
    for (const double value :
         {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL, 1e39, -1e39, DBL_MAX, 2000.0001,
          std::nextafter(10.0, 0.0), 2001.0, 0.0, -0.0, -5.0}) {
        char shown[400];
        std::snprintf(shown, sizeof shown, "%f", value);
        SCOPED_TRACE(shown);
        hvsim::clearCalls();
        TraceCapture trace(port);
        EXPECT_EQ(writeFloat64(port, "S00_ALL_V0SET", value).status, asynError);
        EXPECT_THAT(trace.driverLines(),
                    ElementsAre(start + "exception caught 'value not sent: outside the channels' "
                                        "common range [10, 2000]'",
                                start + "Error while writting '" + shown + "', status '-1'"));
        EXPECT_THAT(hvsim::calls(), IsEmpty());
        EXPECT_EQ(channelValues(), (std::vector<double>{100, 100, 100}));
    }
    for (const double value : {10.0, 2000.0, 1234.5}) {
        SCOPED_TRACE(value);
        hvsim::clearCalls();
        TraceCapture trace(port);
        EXPECT_EQ(writeFloat64(port, "S00_ALL_V0SET", value).status, asynSuccess);
        char shown[64];
        std::snprintf(shown, sizeof shown, "%f", value);
        EXPECT_THAT(trace.driverLines(), ElementsAre(start + "set to '" + shown + "'"));
        ASSERT_EQ(hvsim::calls().size(), 1u);
        EXPECT_EQ(hvsim::calls()[0].function, "CAENHV_SetChParam");
        EXPECT_EQ(channelValues(), (std::vector<double>{value, value, value}));
    }
}

}  // namespace
