// The record loader stand-in: database syntax, macro texts (defaults,
// quoted commas, last definition wins, empty values), the errors EPICS
// gives (undefined macros, DESC over 40, names over 60, unreadable files)
// and records defined again.
#include <dbAccess.h>
#include <dbStandin.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iocsh.h>

#include <map>
#include <string>

#include "standinsTestFiles.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Fields = std::map<std::string, std::string>;

// Like the driver's templates: every macro a caller may leave out has a default.
const char *const aiTemplate = R"db(# an analog input bound to a port parameter
record(ai, "$(P)$(R)") {
    field(DESC, "$(DESC)")
    field(SCAN, "$(SCAN=Passive)")
    field(DTYP, "asynFloat64")
    field(INP,  "@asyn($(PORT),0,1)$(PARAM)")
    field(EGU,  "$(EGU=)")
    field(LOPR, "$(LOPR=$(DRVL=0))")
    info(autosaveFields, "VAL")
}
)db";

class LoadRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing here as well as in TearDown keeps a test independent of what other suites in
        // the same program loaded before it.
        dbStandin::clear();
        aiFile = scratch.write("ai.template", aiTemplate);
    }
    void TearDown() override { dbStandin::clear(); }

    // Loads with stderr captured; returns the loader's result.
    int load(const std::string &file, const char *macros)
    {
        ::testing::internal::CaptureStderr();
        // A null macros pointer is passed on as it is; tests use it for files that need no macros.
        const int status = dbLoadRecords(file.c_str(), macros);
        // Ends the capture that began before the load. The text replaces that of the previous
        // load, so a test must look at it before it loads again, whereas dbStandin::loadErrors()
        // goes on growing.
        stderrText = ::testing::internal::GetCapturedStderr();
        return status;
    }

    // googletest builds a new fixture for each test, so each test has a directory of its own,
    // which is removed with the fixture.
    ScratchDirectory scratch;
    std::string aiFile;
    std::string stderrText;
};

// One row of the macro table: the substitution text given to the loader and the record it must
// produce from aiTemplate.
struct MacroCase {
    const char *macros;
    const char *recordName;
    Fields fields;  // fields expected to hold these values (others may exist)
};

// googletest finds this by argument-dependent lookup and shows the macro text in test names and
// failures, so it has to stay in the namespace of MacroCase.
void PrintTo(const MacroCase &c, std::ostream *out)
{
    *out << '"' << c.macros << '"';
}

class MacroText : public LoadRecords, public ::testing::WithParamInterface<MacroCase> {};

TEST_P(MacroText, GivesTheRecordTheseFields)
{
    const MacroCase &c = GetParam();
    EXPECT_EQ(load(aiFile, c.macros), 0) << stderrText;
    EXPECT_THAT(dbStandin::loadErrors(), IsEmpty());
    // Fatal, because the message of the next assertion reads records()[0], which needs at least
    // one record.
    ASSERT_EQ(dbStandin::records().size(), 1u);
    const dbStandin::Record *record = dbStandin::findRecord(c.recordName);
    ASSERT_NE(record, nullptr) << "records: " << dbStandin::records()[0].name;
    EXPECT_EQ(record->type, "ai");
    EXPECT_EQ(record->file, aiFile);
    for (const auto &[field, value] : c.fields) {
        // Fatal, because at() on the next line would throw for a field that was not set, and the
        // failure would no longer name the field.
        ASSERT_EQ(record->fields.count(field), 1u) << field;
        EXPECT_EQ(record->fields.at(field), value) << field;
    }
    EXPECT_EQ(record->info.at("autosaveFields"), "VAL");
}

// The defaults nest: LOPR is $(LOPR=$(DRVL=0)). With neither macro given the field becomes 0, with
// DRVL=-5 it becomes -5, and with LOPR= it is empty, because a macro defined as empty still wins
// over its default. In the row for X:B the blanks around R's value and around the quoted DESC are
// dropped, while blanks inside a value, as in "1 second", stay.
INSTANTIATE_TEST_SUITE_P(
    Macros, MacroText,
    ::testing::Values(
        MacroCase{"P=TST:,R=A:Rd,DESC=volts,PORT=HV1,PARAM=V0",
                  "TST:A:Rd",
                  {{"DESC", "volts"},
                   {"SCAN", "Passive"},
                   {"DTYP", "asynFloat64"},
                   {"INP", "@asyn(HV1,0,1)V0"},
                   {"EGU", ""},
                   {"LOPR", "0"}}},
        // Quoted values keep their commas and lose their quotes; the last
        // definition of R counts, an unused one (HOPR, DRVH) does no harm.
        MacroCase{"P=TST:,PORT=HV1,PARAM=S03_C05_V0SET,DESC='Slot 3, Ch 5, V0Set (RW)',EGU=V,"
                  "LOPR=0,HOPR=8000,SCAN=1 second,R=S03:C05:V0SET:Rd,DRVL=0,DRVH=8000,"
                  "R=S03:C05:V0SET:St",
                  "TST:S03:C05:V0SET:St",
                  {{"DESC", "Slot 3, Ch 5, V0Set (RW)"},
                   {"SCAN", "1 second"},
                   {"EGU", "V"},
                   {"INP", "@asyn(HV1,0,1)S03_C05_V0SET"},
                   {"LOPR", "0"}}},
        MacroCase{
            "P=X:, R=B , DESC=\"a, \\\"b\\\"\" ,PORT=HV1,PARAM=V0", "X:B", {{"DESC", "a, \"b\""}}},
        // A default may itself be a macro reference; empty values are values.
        MacroCase{"P=X:,R=C,DESC=,PORT=P,PARAM=Q,DRVL=-5", "X:C", {{"DESC", ""}, {"LOPR", "-5"}}},
        MacroCase{"P=X:,R=D,DESC=d,PORT=P,PARAM=Q,EGU=,LOPR=", "X:D", {{"EGU", ""}, {"LOPR", ""}}},
        MacroCase{"P=X:,R=E,DESC=$(PORT) link,PORT=HV9,PARAM=Q",  // values expand too
                  "X:E",
                  {{"DESC", "HV9 link"}}}));

// DESC is the macro left out here, and the template gives it no default. The load reports failure,
// yet the record stays with its other fields, so a nonzero status does not mean that nothing was
// loaded.
TEST_F(LoadRecords, AnUndefinedMacroLeavesItsFieldUnsetAndTheRecordMade)
{
    EXPECT_NE(load(aiFile, "P=TST:,R=A,PORT=HV1,PARAM=V0"), 0);
    const dbStandin::Record *record = dbStandin::findRecord("TST:A");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->fields.count("DESC"), 0u);
    EXPECT_EQ(record->fields.at("INP"), "@asyn(HV1,0,1)V0");
    ASSERT_EQ(dbStandin::loadErrors().size(), 1u);
    EXPECT_THAT(dbStandin::loadErrors()[0], HasSubstr("macro DESC is undefined"));
    EXPECT_THAT(dbStandin::loadErrors()[0], HasSubstr(aiFile + ":3:"));
    EXPECT_THAT(stderrText, HasSubstr("macro DESC is undefined"));
}

// P appears just in the record name, so without it there is no name to create a record under.
// ElementsAre with one matcher also demands that this is the sole error, with none following for
// the fields of the dropped record.
TEST_F(LoadRecords, AnUndefinedMacroInTheNameMakesNoRecord)
{
    EXPECT_NE(load(aiFile, "R=A,DESC=d,PORT=HV1,PARAM=V0"), 0);
    EXPECT_THAT(dbStandin::records(), IsEmpty());
    EXPECT_THAT(dbStandin::loadErrors(), ElementsAre(HasSubstr("macro P is undefined")));
}

// One row of the length table: the lengths to build, then whether the record and its DESC must
// exist afterwards. When recordMade is false the test does not look at the fields.
struct LimitCase {
    std::size_t descLength;
    std::size_t nameLength;
    bool recordMade;
    bool descSet;
};

void PrintTo(const LimitCase &c, std::ostream *out)
{
    *out << "DESC of " << c.descLength << ", name of " << c.nameLength;
}

class Limits : public LoadRecords, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, DescHoldsFortyCharactersAndNamesSixty)
{
    const LimitCase &c = GetParam();
    const std::string name(c.nameLength, 'N');
    const std::string desc(c.descLength, 'd');
    // P is defined as empty, so the record name is exactly R and has nameLength characters. A
    // descLength of 0 gives "DESC=", which defines an empty value and so adds no undefined-macro
    // error.
    const std::string macros = "P=,R=" + name + ",DESC=" + desc + ",PORT=P,PARAM=Q";
    const int status = load(aiFile, macros.c_str());
    const dbStandin::Record *record = dbStandin::findRecord(name);
    EXPECT_EQ(record != nullptr, c.recordMade);
    if (record != nullptr) {
        // A DESC that is too long costs the record that one field; SCAN, checked next, shows that
        // the fields after it are still set.
        EXPECT_EQ(record->fields.count("DESC"), c.descSet ? 1u : 0u);
        EXPECT_EQ(record->fields.at("SCAN"), "Passive");
    }
    const bool clean = c.recordMade && c.descSet;
    EXPECT_EQ(status == 0, clean);
    // A refused row leaves exactly one error: a name of 61 characters is reported once and a DESC
    // of 41 is reported once.
    EXPECT_EQ(dbStandin::loadErrors().size(), clean ? 0u : 1u);
    if (!c.recordMade) {
        EXPECT_THAT(dbStandin::loadErrors()[0], HasSubstr("longer than 60"));
    } else if (!c.descSet) {
        EXPECT_THAT(dbStandin::loadErrors()[0], HasSubstr("DESC"));
        EXPECT_THAT(dbStandin::loadErrors()[0], HasSubstr("longer than 40"));
    }
}

// The first row sits on both limits and must pass. The next two go one past each limit in turn, 41
// for DESC and 61 for the name, and the last shows that a short name does not make up for a long
// DESC.
INSTANTIATE_TEST_SUITE_P(Lengths, Limits,
                         ::testing::Values(LimitCase{40, 60, true, true},
                                           LimitCase{41, 60, true, false},
                                           LimitCase{0, 61, false, false},
                                           LimitCase{45, 10, true, false}));

// Four files define X in turn. The second replaces DESC and leaves EGU alone, the third is refused
// for its type and changes nothing, and the fourth uses * as the type and adds HOPR to the record
// whatever its type is.
TEST_F(LoadRecords, ARecordDefinedAgainTakesTheNewFieldsButNotANewType)
{
    const std::string first =
        scratch.write("first.db", R"db(record(ai, "X") { field(DESC, "one") field(EGU, "V") })db");
    const std::string again =
        scratch.write("again.db", R"db(record(ai, "X") { field(DESC, "two") })db");
    const std::string otherType =
        scratch.write("other.db", R"db(record(ao, "X") { field(DESC, "three") })db");
    const std::string anyType =
        scratch.write("any.db", R"db(record(*, "X") { field(HOPR, "10") })db");
    EXPECT_EQ(load(first, nullptr), 0);
    EXPECT_EQ(load(again, nullptr), 0);
    EXPECT_NE(load(otherType, nullptr), 0);
    EXPECT_EQ(load(anyType, nullptr), 0);

    ASSERT_EQ(dbStandin::records().size(), 1u);
    const dbStandin::Record &record = dbStandin::records()[0];
    EXPECT_EQ(record.type, "ai");
    // The whole map is compared, so a DESC of "three" from the refused file, or a lost EGU, would
    // fail the test.
    EXPECT_EQ(record.fields, (Fields{{"DESC", "two"}, {"EGU", "V"}, {"HOPR", "10"}}));
    // Errors add up over the four loads, so one entry means that the ao file alone was refused.
    EXPECT_THAT(dbStandin::loadErrors(),
                ElementsAre(HasSubstr("already defined with type \"ai\"")));
}

TEST_F(LoadRecords, ReadsBareWordsCommentsAndGrecord)
{
    // In a raw string the backslashes reach the loader as written, so it is the loader that has to
    // turn \"hi\" into "hi". The last record has no braces at all, and its name is a bare word
    // with a macro in it.
    const std::string file = scratch.write("bits.db", R"db(
# comment line
grecord(bo, "$(P)Bit") {   # comment after a brace
    field(ZNAM, Off)
    field(ONAM, "On")  # the quotes are optional
    field(MASK,$(MASK))
    field(DESC, "say \"hi\"")
}
record(longin, $(P)Count)
)db");
    EXPECT_EQ(load(file, "P=A:,MASK=4"), 0) << stderrText;
    const dbStandin::Record *bit = dbStandin::findRecord("A:Bit");
    ASSERT_NE(bit, nullptr);
    EXPECT_EQ(bit->type, "bo");
    EXPECT_EQ(bit->fields,
              (Fields{{"ZNAM", "Off"}, {"ONAM", "On"}, {"MASK", "4"}, {"DESC", "say \"hi\""}}));
    ASSERT_NE(dbStandin::findRecord("A:Count"), nullptr);
    EXPECT_EQ(dbStandin::records()[1].name, "A:Count");  // load order
}

// Two kinds of failure: a file that cannot be opened, and one whose text breaks off the parse part
// of the way through.
TEST_F(LoadRecords, AFileThatCannotBeReadOrParsedFails)
{
    EXPECT_NE(load(scratch.path() + "/missing.db", "P=A"), 0);
    ASSERT_EQ(dbStandin::loadErrors().size(), 1u);
    EXPECT_THAT(dbStandin::loadErrors()[0], HasSubstr("missing.db"));
    EXPECT_THAT(stderrText, HasSubstr("missing.db"));

    const std::string broken = scratch.write("broken.db", "record(ai, \"Good\") {}\n"
                                                          "record(ai, \"Bad\") {\n"
                                                          "  field(DESC \"no comma\")\n"
                                                          "}\n");
    EXPECT_NE(load(broken, nullptr), 0);
    EXPECT_NE(dbStandin::findRecord("Good"), nullptr);  // what came before the error stays
    // The head of Bad was correct, but a record whose body does not parse is not added.
    EXPECT_EQ(dbStandin::findRecord("Bad"), nullptr);
    // back() is used because the error for missing.db, from the first load, is still at the front
    // of the list.
    EXPECT_THAT(dbStandin::loadErrors().back(), HasSubstr("broken.db:3: syntax error"));
}

TEST_F(LoadRecords, ShellCommandsLoadAndListRecords)
{
    const std::string file =
        scratch.write("two.db", "record(ai, \"$(P)In\") {}\nrecord(ao, \"$(P)Out\") {}\n");
    // The file name and the macros are quoted arguments of the shell command; $(P) stands in the
    // file, not on this line, so it is the loader that expands it.
    const std::string line = "dbLoadRecords(\"" + file + "\", \"P=TST:\")";
    ASSERT_EQ(iocshCmd(line.c_str()), 0);
    ::testing::internal::CaptureStdout();
    iocshCmd("dbl");
    // dbl prints one name per line in load order; with a record type as argument, below, it lists
    // just the records of that type.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TST:In\nTST:Out\n");
    ::testing::internal::CaptureStdout();
    iocshCmd("dbl \"ao\"");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TST:Out\n");
}

}  // namespace
