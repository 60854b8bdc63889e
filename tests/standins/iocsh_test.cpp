// The IOC shell stand-in: both command forms, quoting, comments, the
// environment, missing arguments, scripts including scripts, and going on
// after a bad line, as start-up scripts rely on.
#include <dbStandin.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iocsh.h>
#include <iocshStandin.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standinsTestFiles.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One call of the test command as the shell made it. recordCall, registered under the name
// standinRecordCall, appends a Call to the shared list, and the tests compare that list with what
// a line or script should have caused. The strings are optional so that a missing argument, which
// arrives as a null pointer, differs from an empty one.
struct Call {
    std::optional<std::string> name;
    int count;
    double factor;
    std::optional<std::string> extra;

    // The factors are compared exactly, which works because the tests use values such as 1.5 and 2
    // that a double holds without rounding.
    bool operator==(const Call &other) const
    {
        return name == other.name && count == other.count && factor == other.factor &&
               extra == other.extra;
    }
};

// googletest prints Call values with this in failure messages; a missing string shows as <null>,
// so it can be told from an empty one.
std::ostream &operator<<(std::ostream &out, const Call &call)
{
    return out << "(" << call.name.value_or("<null>") << ", " << call.count << ", " << call.factor
               << ", " << call.extra.value_or("<null>") << ")";
}

// Global because the shell calls a plain function, which has no pointer to the fixture. SetUp
// empties it, so a test sees its own calls.
std::vector<Call> calls;

// Copies the argument, so a Call does not depend on the shell's buffers once the command returns.
// The null check is needed because a std::string must not be built from a null pointer.
std::optional<std::string> text(const char *s)
{
    return s ? std::optional<std::string>(s) : std::nullopt;
}

const iocshArg nameArg = {"name", iocshArgString};
const iocshArg countArg = {"count", iocshArgInt};
const iocshArg factorArg = {"factor", iocshArgDouble};
const iocshArg extraArg = {"extra", iocshArgString};
// The order here fixes the positions that recordCall reads: name is args[0], count args[1], factor
// args[2] and extra args[3].
const iocshArg *const recordArgs[] = {&nameArg, &countArg, &factorArg, &extraArg};
// The 4 must match the length of recordArgs. The definition and its arguments have static storage,
// since registering hands the shell just the address.
const iocshFuncDef recordDef = {"standinRecordCall", 4, recordArgs, nullptr};
// iocshArgBuf is a union, so each element has to be read through the member that fits its declared
// type: sval for strings, ival for the integer and dval for the double.
void recordCall(const iocshArgBuf *args)
{
    calls.push_back({text(args[0].sval), args[1].ival, args[2].dval, text(args[3].sval)});
}

// Puts the shell's surroundings into a known state before each test: the recording command, an
// empty call list, the environment variables the lines refer to and the working directory to
// return to.
class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        iocshRegister(&recordDef, recordCall);
        calls.clear();
        // The last argument of 1 replaces a value inherited from the caller's environment.
        // STANDIN_UNSET is removed for the same reason, as the tests rely on it being undefined.
        setenv("STANDIN_WORD", "from env", 1);
        setenv("STANDIN_NUMBER", "7", 1);
        unsetenv("STANDIN_UNSET");
        // The cd command changes the directory of the whole process. TearDown goes back, so later
        // tests do not run in a scratch directory that has been removed.
        startDirectory = std::filesystem::current_path();
    }
    void TearDown() override { std::filesystem::current_path(startDirectory); }

    std::filesystem::path startDirectory;
};

// A line for the shell and the one call it must produce.
struct LineCase {
    const char *line;
    Call call;
};

void PrintTo(const LineCase &c, std::ostream *out)
{
    *out << c.line;
}

class ShellLine : public Shell, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ShellLine, CallsTheCommandWithTheseArguments)
{
    EXPECT_EQ(iocshCmd(GetParam().line), 0);
    // Fatal, because calls[0] is read next; it also fails when a line runs the command twice.
    ASSERT_EQ(calls.size(), 1u) << GetParam().line;
    EXPECT_EQ(calls[0], GetParam().call) << GetParam().line;
}

// Arguments left out arrive as a null string or as zero, while "" arrives as an empty string. 0x10
// is read as hexadecimal and gives 16, words beyond the fourth argument are ignored, and a
// backslash keeps the blank in "a b". An undefined variable expands to nothing, so
// [$(STANDIN_UNSET)] becomes [], unless the reference has a default.
INSTANTIATE_TEST_SUITE_P(
    Forms, ShellLine,
    ::testing::Values(
        LineCase{"standinRecordCall alpha 3 1.5 x", {"alpha", 3, 1.5, "x"}},
        LineCase{"standinRecordCall(\"alpha\", 3, 1.5, \"x\")", {"alpha", 3, 1.5, "x"}},
        LineCase{"  standinRecordCall(\"two words\",0x10)", {"two words", 16, 0, std::nullopt}},
        LineCase{"standinRecordCall 'a, b' -2", {"a, b", -2, 0, std::nullopt}},
        LineCase{"standinRecordCall \"\" 1", {"", 1, 0, std::nullopt}},
        LineCase{"standinRecordCall", {std::nullopt, 0, 0, std::nullopt}},
        LineCase{"standinRecordCall a 1 2 b extra words", {"a", 1, 2, "b"}},
        LineCase{"standinRecordCall a 1 # the rest is a comment", {"a", 1, 0, std::nullopt}},
        LineCase{"standinRecordCall a\\ b", {"a b", 0, 0, std::nullopt}},
        LineCase{"standinRecordCall \"$(STANDIN_WORD)\" ${STANDIN_NUMBER}",
                 {"from env", 7, 0, std::nullopt}},
        LineCase{"standinRecordCall \"[$(STANDIN_UNSET)]\"", {"[]", 0, 0, std::nullopt}},
        LineCase{"standinRecordCall $(STANDIN_UNSET=fallback)", {"fallback", 0, 0, std::nullopt}}));

// A line the shell must refuse and a part of the message it must print.
struct BadLineCase {
    const char *line;
    const char *error;
};

void PrintTo(const BadLineCase &c, std::ostream *out)
{
    *out << c.line;
}

class BadShellLine : public Shell, public ::testing::WithParamInterface<BadLineCase> {};

// An argument that cannot be converted has to stop the command before it is called, not hand it a
// zero in place of the bad value.
TEST_P(BadShellLine, IsReportedAndCallsNothing)
{
    ::testing::internal::CaptureStderr();
    EXPECT_NE(iocshCmd(GetParam().line), 0);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(GetParam().error));
    EXPECT_TRUE(calls.empty());
}

// A number must be valid to its last character: 12x is refused as a whole and is not read as 12.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadShellLine,
    ::testing::Values(BadLineCase{"standinRecordCall a abc", "Illegal integer 'abc'"},
                      BadLineCase{"standinRecordCall a 12x", "Illegal integer '12x'"},
                      BadLineCase{"standinRecordCall a 1 fast", "Illegal double 'fast'"},
                      BadLineCase{"standinRecordCall \"open", "Unbalanced quote."},
                      // expansion comes before splitting: "from env" is two words
                      BadLineCase{"standinRecordCall $(STANDIN_WORD)", "Illegal integer 'env'"},
                      BadLineCase{"noSuchCommand 1", "Command noSuchCommand not found."}));

// Line by line: the variable is set to HV7, the unknown command fails, and the call after it still
// runs with the new value.
TEST_F(Shell, AScriptSkipsCommentsGoesOnAfterABadLineAndEchoesItsLines)
{
    // STANDIN_PORT is set by one line and used by a later one, so each line has to be expanded
    // when its turn comes and not all of them at the start.
    const std::string script = "# a comment\n"
                               "#- an unechoed comment\n"
                               "\n"
                               "epicsEnvSet STANDIN_PORT HV$(STANDIN_NUMBER)\n"
                               "noSuchCommand\n"
                               "standinRecordCall(\"$(STANDIN_PORT)\", 1)\n";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_NE(iocshStandin::runScript(script), 0);  // the unknown command counts as a failure
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_THAT(errors, HasSubstr("Command noSuchCommand not found."));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "HV7");
    EXPECT_STREQ(std::getenv("STANDIN_PORT"), "HV7");
    // Lines are echoed after expansion, as HV7 shows. The line beginning with #- and the empty
    // line do not appear in the output.
    EXPECT_EQ(output, "# a comment\n"
                      "epicsEnvSet STANDIN_PORT HV7\n"
                      "noSuchCommand\n"
                      "standinRecordCall(\"HV7\", 1)\n");
}

TEST_F(Shell, IncludesScriptsRelativeToTheWorkingDirectory)
{
    ScratchDirectory scratch;
    scratch.write("inner.cmd", "standinRecordCall inner 2\n");
    // inner.cmd is named without a directory, so it can be found just because the outer script
    // changed to the scratch directory first.
    const std::string middle =
        scratch.write("middle.cmd", "standinRecordCall middle 1\n< inner.cmd\n");
    ::testing::internal::CaptureStdout();
    // The include sign works with and without a blank after it. The call to "after" shows that the
    // outer script goes on once the included ones have ended.
    EXPECT_EQ(iocshStandin::runScript("cd " + scratch.path() +
                                      "\n<middle.cmd\nstandinRecordCall after\n"),
              0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, (std::vector<Call>{{"middle", 1, 0, std::nullopt},
                                        {"inner", 2, 0, std::nullopt},
                                        {"after", 0, 0, std::nullopt}}));
    // The effect of cd outlasts the script that ran it.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(scratch.path()));

    ::testing::internal::CaptureStderr();
    EXPECT_NE(iocsh((scratch.path() + "/missing.cmd").c_str()), 0);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Can't open"));
}

// exit in an included script has to end the including one too, so neither the line after it nor
// the last line of the outer script may run.
TEST_F(Shell, ExitEndsTheScriptAndTheScriptsThatIncludedIt)
{
    ScratchDirectory scratch;
    const std::string inner =
        scratch.write("inner.cmd", "standinRecordCall inner\nexit\nstandinRecordCall notRun\n");
    ::testing::internal::CaptureStdout();
    iocshStandin::runScript("standinRecordCall outer\n< " + inner +
                            "\nstandinRecordCall notRunEither\n");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls,
              (std::vector<Call>{{"outer", 0, 0, std::nullopt}, {"inner", 0, 0, std::nullopt}}));
    EXPECT_TRUE(iocshStandin::exitRequested());

    ::testing::internal::CaptureStdout();
    iocshStandin::runScript("standinRecordCall again\n");  // a new run starts afresh
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(iocshStandin::exitRequested());
    // The three calls are outer, inner and again. An exit flag left over from the first run would
    // have kept the third from running.
    EXPECT_EQ(calls.size(), 3u);
}

// Each line read costs one prompt: one for the call and one for exit. The third line is not
// prompted for and not run.
TEST_F(Shell, InteractiveInputPromptsWithoutEchoAndStopsAtExit)
{
    std::istringstream input("standinRecordCall typed 1\nexit\nstandinRecordCall late\n");
    ::testing::internal::CaptureStdout();
    iocshStandin::runInteractive(input, true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "epics> epics> ");
    EXPECT_EQ(calls, (std::vector<Call>{{"typed", 1, 0, std::nullopt}}));
}

// The usual three steps of a start-up script must pass without an error and without a word on
// standard error.
TEST_F(Shell, AcceptsTheIocStartupSteps)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = iocshStandin::runScript("dbLoadDatabase \"dbd/morvaneIoc.dbd\"\n"
                                               "morvaneIoc_registerRecordDeviceDriver pdbbase\n"
                                               "iocInit\n");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors, "");
    EXPECT_THAT(output, HasSubstr("iocRun: All initialization complete"));
    EXPECT_TRUE(dbStandin::iocRunning());
    dbStandin::clear();  // the other tests load records
}

TEST_F(Shell, HelpListsTheCommandsAndTheirArguments)
{
    ::testing::internal::CaptureStdout();
    iocshCmd("help");
    const std::string list = ::testing::internal::GetCapturedStdout();
    // The name must fill a line of its own, so that a short one such as cd is not found inside
    // some other word.
    for (const char *name :
         {"standinRecordCall", "epicsEnvSet", "dbLoadRecords", "dbl", "cd", "exit"}) {
        EXPECT_THAT(list, HasSubstr(std::string("\n") + name + "\n"));
    }
    ::testing::internal::CaptureStdout();
    iocshCmd("help standinRecordCall");
    // The help text is built from the argument definitions: each name in quotes, followed by its
    // type in words.
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("standinRecordCall 'name' (string) 'count' (integer) 'factor' (double)"));
    EXPECT_TRUE(iocshStandin::hasCommand("standinRecordCall"));
    EXPECT_FALSE(iocshStandin::hasCommand("noSuchCommand"));
}

}  // namespace
