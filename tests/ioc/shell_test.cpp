// The shell commands dbgf, dbpf and dbpr with EPICS's output forms.
#include <gmock/gmock.h>

#include <iocsh.h>

#include <sstream>

#include "iocTestFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Holds what one shell command printed, with the two streams kept apart so that a test can demand
// that one of them stays empty.
struct ShellRun {
    std::string out;
    std::string err;
};

// Runs one command line with both streams captured. Googletest allows one capture per stream at a
// time, so a caller must not have a capture open already.
ShellRun run(const std::string &line)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The return value is dropped: the tests judge a command by its text alone.
    iocshCmd(line.c_str());
    ShellRun result;
    result.err = ::testing::internal::GetCapturedStderr();
    result.out = ::testing::internal::GetCapturedStdout();
    return result;
}

class Shell : public IocTest {
protected:
    void SetUp() override
    {
        IocTest::SetUp();
        port.setDoubleParam(0, port.floatParam, 1500);
        port.setIntegerParam(0, port.intParam, 42);
        // Bit value 4 lies under the mask 4 of T:bo, so that record reads as 1, its "On" state.
        port.setUIntDigitalParam(0, port.bitsParam, 4, 0xffffffff);
        port.setStringParam(0, port.textParam, "abc");
        load(R"db(
record(ai, "T:ai")        { field(DESC, "Temperature") field(DTYP, "asynFloat64")
                            field(INP, "@asyn($(PORT),0,1)FLOAT") field(PREC, "3") field(EGU, "C") }
record(ao, "T:ao")        { field(DTYP, "asynFloat64") field(OUT, "@asyn($(PORT),0,1)FLOAT") }
record(bo, "T:bo")        { field(DTYP, "asynUInt32Digital") field(OUT, "@asynMask($(PORT),0,4,1)BITS")
                            field(ZNAM, "Off") field(ONAM, "On") }
record(longin, "T:long")  { field(DTYP, "asynInt32") field(INP, "@asyn($(PORT),0,1)INT")
                            field(SCAN, "1 second") }
record(longout, "T:lo")   { field(DTYP, "asynInt32") field(OUT, "@asyn($(PORT),0,1)INT") }
record(stringin, "T:str") { field(DTYP, "asynOctetRead") field(INP, "@asyn($(PORT),0,1)TEXT") }
)db");
        init();
        // The input records are processed once so that they hold the driver values 1500, 42 and
        // "abc". T:bo is not in this list, yet a test expects it to be 1, so it has to take its
        // state from the driver during init().
        for (const char *record : {"T:ai", "T:long", "T:str"}) {
            process(record);
        }
    }
};

TEST_F(Shell, DbgfPrintsTheFieldWithItsType)
{
    // Strings and menu choices are expected in quotes and numbers bare. An enum shows its index,
    // so T:bo gives 1 and not "On".
    const struct {
        const char *pv;
        const char *line;
    } cases[] = {
        {"T:ai", "DBF_DOUBLE:         1500\n"},
        {"T:ai.VAL", "DBF_DOUBLE:         1500\n"},
        {"T:str", "DBF_STRING:         \"abc\"\n"},
        {"T:bo", "DBF_ENUM:           1\n"},
        {"T:long", "DBF_LONG:           42\n"},
        {"T:ai.STAT", "DBF_MENU:           \"NO_ALARM\"\n"},
        {"T:long.SCAN", "DBF_MENU:           \"1 second\"\n"},
        {"T:ai.DESC", "DBF_STRING:         \"Temperature\"\n"},
        {"T:bo.MASK", "DBF_ULONG:          4\n"},
        {"T:ai.PREC", "DBF_SHORT:          3\n"},
        {"T:ai.UDF", "DBF_UCHAR:          0\n"},
        {"T:ai.INP", "DBF_STRING:         \"@asyn("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pv);
        const ShellRun result = run(std::string("dbgf ") + c.pv);
        // Only as many characters as the row holds are compared, so the INP row can stop before
        // the port name. The other rows include the newline and therefore fix the whole line.
        EXPECT_EQ(result.out.compare(0, std::string(c.line).size(), c.line), 0) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(Shell, UnknownRecordsAndFieldsAreNotFound)
{
    for (const char *command :
         {"dbgf T:nothing", "dbgf T:ai.NOPE", "dbpf T:nothing 1", "dbpr T:nothing"}) {
        SCOPED_TRACE(command);
        const ShellRun result = run(command);
        // The message is matched in two halves, before and after the name, so the same checks fit
        // all four commands.
        EXPECT_THAT(result.err, HasSubstr("PV 'T:"));
        EXPECT_THAT(result.err, HasSubstr("' not found\n"));
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Shell, DbpfWritesProcessesAndPrintsTheNewValue)
{
    // The rows build on each other: T:bo starts at 1, goes to 0 with "Off" and returns to 1 with
    // "On".
    const struct {
        const char *command;
        const char *out;
    } cases[] = {
        {"dbpf T:ao 12.5", "DBF_DOUBLE:         12.5\n"},
        {"dbpf T:bo Off", "DBF_ENUM:           0\n"},
        {"dbpf T:bo.VAL On", "DBF_ENUM:           1\n"},
        {"dbpf T:lo -3", "DBF_LONG:           -3\n"},
        {"dbpf T:ai.DESC \"Crate temperature\"", "DBF_STRING:         \"Crate temperature\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const ShellRun result = run(c.command);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
    // Five puts give four driver writes, since DESC has no output behind it. For T:bo the state is
    // shifted into its mask: 0 is written as 0x0 and 1 as 0x4.
    EXPECT_THAT(port.writes(), ElementsAre("FLOAT addr 0: 12.5", "BITS addr 0: 0x0 mask 0x4",
                                           "BITS addr 0: 0x4 mask 0x4", "INT addr 0: -3"));
}

TEST_F(Shell, DbpfRefusesWhatTheFieldCannotTake)
{
    const struct {
        const char *command;
        const char *pv;
        const char *error;
    } cases[] = {
        {"dbpf T:ao abc", "T:ao", "\"abc\" is not a number"},
        {"dbpf T:bo 2", "T:bo", "\"2\" is not 0, 1, \"Off\" or \"On\""},
        {"dbpf T:lo 1.5", "T:lo", "\"1.5\" is not an integer"},
        {"dbpf T:ai.STAT READ", "T:ai.STAT", "field STAT can't be written"},
        {"dbpf T:long.SCAN Passive", "T:long.SCAN", "field SCAN can't be written"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // The value is taken before the command, because a refused put has to leave the field as
        // it was.
        const std::string before = field(c.pv);
        const ShellRun result = run(c.command);
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err, HasSubstr(std::string("dbpf: ") + c.pv + ": " + c.error));
        EXPECT_EQ(field(c.pv), before);
    }
    // Processing T:ao, T:bo or T:lo would reach the driver, so an empty list also shows that a
    // refused put does not process the record.
    EXPECT_EQ(port.writes(), std::vector<std::string>{});
}

TEST_F(Shell, PutsIntoProcProcessAScannedRecordAndIntoValOnlyAPassiveOne)
{
    // The driver now holds 43 while the record still holds 42. Had the put into VAL processed the
    // record, it would have read 43 and lost the 7.
    port.setIntegerParam(0, port.intParam, 43);
    run("dbpf T:long 7");  // scanned: VAL is only set
    EXPECT_EQ(field("T:long"), "7");
    run("dbpf T:long.PROC 1");
    EXPECT_EQ(field("T:long"), "43");
}

TEST_F(Shell, DbprPrintsTheFieldsInNameOrderAtTabStops)
{
    // Each item is padded to a multiple of 20 columns: "DESC: Temperature" has 17 characters and
    // gets 3 blanks. Four items fill a line of at most 80, so VAL moves to the next one.
    EXPECT_EQ(run("dbpr T:ai").out, "DESC: Temperature   NAME: T:ai          SEVR: NO_ALARM      "
                                    "STAT: NO_ALARM\n"
                                    "VAL: 1500\n");
    const std::string all = run("dbpr T:ai 1").out;
    for (const char *item :
         {"DTYP: asynFloat64", "EGU: C", "PREC: 3", "SCAN: Passive", "UDF: 0", "INP: @asyn("}) {
        EXPECT_THAT(all, HasSubstr(item));
    }
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST_F(Shell, HelpListsTheRecordCommands)
{
    // The newlines around each name make it match a whole line, so a longer command that contains
    // the name does not count.
    const std::string list = run("help").out;
    for (const char *command :
         {"\ndbgf\n", "\ndbpf\n", "\ndbpr\n", "\ndbl\n", "\niocInit\n", "\nepicsThreadSleep\n"}) {
        EXPECT_THAT(list, HasSubstr(command));
    }
}

using ShellBeforeIocInit = IocTest;

TEST_F(ShellBeforeIocInit, RecordCommandsSayTheRecordsComeWithIocInit)
{
    // This fixture is plain IocTest, so Shell::SetUp and its init() do not run: the record is
    // loaded but iocInit is still to come.
    load(R"db(record(ai, "T:ai") {})db");
    for (const char *command : {"dbgf T:ai", "dbpf T:ai 1", "dbpr T:ai"}) {
        SCOPED_TRACE(command);
        EXPECT_THAT(run(command).err, HasSubstr("the records exist once iocInit has run"));
    }
}

}  // namespace
