// The trace facility: per-port masks gate asynPrint, and printSource writes
// "YYYY/MM/DD HH:MM:SS.mmm PORT file:line text" to the trace file.  Also
// the shell commands asynSetTraceMask and asynReport.
#include <asynStandin.h>
#include <epicsExport.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iocsh.h>

#include <cstdio>
#include <memory>
#include <string>

#include "testPortDriver.h"

// The pointer through which an EPICS registrar is exported. The shell tests call it themselves, so
// that iocshCmd knows the asyn commands before they are used.
extern "C" REGISTRAR pvar_func_asynRegister;

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Sends trace lines to a temporary file for the life of the fixture.
class Trace : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        // Set before the driver is made, so that anything traced during its construction goes to
        // the file too.
        asynStandin::setTraceFile(file);
        driver = std::make_unique<TestPortDriver>(portName, 1, 0);
        int index = 0;
        driver->createParam("LEVEL", asynParamInt32, &index);
        user = asynStandin::createAsynUser(portName.c_str(), 0);
        // The request carries the index of LEVEL, so it serves both for asynPrint and as a request
        // to the driver's methods.
        user->reason = index;
    }
    void TearDown() override
    {
        asynStandin::freeAsynUser(user);
        // Detached before the file is closed, as the library would otherwise keep a closed stream.
        // The driver still exists at this point; it is destroyed with the fixture, after TearDown.
        asynStandin::setTraceFile(nullptr);
        std::fclose(file);
    }

    // Everything traced since the last call.
    std::string traced()
    {
        // The stream was last written to, and C requires a flush or a repositioning before it may
        // be read.
        std::fflush(file);
        std::string text;
        std::rewind(file);
        char buffer[512];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, n);
        }
        std::fclose(file);
        // A new empty file takes the place of the one just read, so the next call gives only later
        // lines. The library has to be told at once, since it still holds the closed stream.
        file = std::tmpfile();
        asynStandin::setTraceFile(file);
        return text;
    }

    FILE *file = nullptr;
    std::string portName = uniquePortName("TRACE");
    std::unique_ptr<TestPortDriver> driver;
    asynUser *user = nullptr;
};

TEST_F(Trace, ANewPortTracesErrorsOnly)
{
    // The mask is asked for both ways, by port name and through a request connected to the port,
    // and both have to agree. A name that was never registered gives -1, which can't be mistaken
    // for the empty mask 0.
    EXPECT_EQ(asynStandin::traceMask(portName.c_str()), ASYN_TRACE_ERROR);
    EXPECT_EQ(pasynTrace->getTraceMask(user), ASYN_TRACE_ERROR);
    EXPECT_EQ(asynStandin::traceMask("NEVER_REGISTERED"), -1);
}

TEST_F(Trace, TheMaskOfTheRequestsPortDecidesWhatIsPrinted)
{
    // A line is printed only if its reason is among the mask's bits. The fourth case shows that
    // errors get no special treatment: with only driver I/O enabled, they are silent too.
    struct {
        int mask;
        int reason;
        bool printed;
    } const cases[] = {
        {ASYN_TRACE_ERROR, ASYN_TRACE_ERROR, true},
        {ASYN_TRACE_ERROR, ASYN_TRACEIO_DRIVER, false},
        {ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER, ASYN_TRACEIO_DRIVER, true},
        {ASYN_TRACEIO_DRIVER, ASYN_TRACE_ERROR, false},
        {0, ASYN_TRACE_ERROR, false},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(asynSetTraceMask(portName.c_str(), 0, c.mask), 0);
        EXPECT_EQ(pasynTrace->getTraceMask(user), c.mask);
        asynPrint(user, c.reason, "reason %d\n", c.reason);
        // Calling traced() also empties the file, so each case is judged by its own line alone.
        EXPECT_EQ(!traced().empty(), c.printed) << "mask " << c.mask << " reason " << c.reason;
    }
}

TEST_F(Trace, ALineShowsTimePortAndSourceBeforeTheText)
{
    asynPrint(user, ASYN_TRACE_ERROR, "value '%d' of '%s'\n", 42, "LEVEL");
    // MatchesRegex has to match the whole text, so this also proves that one call wrote exactly
    // one line, and that the source file is shown without its directory.
    EXPECT_THAT(traced(),
                MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"
                             "\\.[0-9]{3} " +
                             portName + " asyn_trace_test\\.cpp:[0-9]+ value '42' of 'LEVEL'\n"));
}

TEST_F(Trace, TheBaseClassTracesItsSuccessfulRequestsAsDriverIO)
{
    // With the default mask a successful write leaves no trace. The same write is repeated below
    // with driver I/O enabled, so the mask is the only difference.
    driver->writeInt32(user, 5);
    EXPECT_EQ(traced(), "");
    asynSetTraceMask(portName.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    driver->writeInt32(user, 5);
    EXPECT_THAT(traced(), HasSubstr("writeInt32: function=0, name=LEVEL, value=5\n"));
}

TEST_F(Trace, UnknownPortIsRefused)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(asynSetTraceMask("NO_SUCH_PORT", 0, 9), -1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("NO_SUCH_PORT not found"));
}

TEST_F(Trace, ShellCommandTakesNumbersOrNames)
{
    (*pvar_func_asynRegister)();
    // Numbers may be decimal or hexadecimal: 9 is 1 + 8, error and driver I/O, and 0x11 is 1 + 16,
    // error and flow. Names work with or without their prefix and may be joined by + or |.
    struct {
        const char *mask;
        int expected;
    } const cases[] = {
        {"9", ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER},
        {"0x11", ASYN_TRACE_ERROR | ASYN_TRACE_FLOW},
        {"ERROR+DRIVER", ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER},
        {"ASYN_TRACE_ERROR|ASYN_TRACEIO_DRIVER", ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER},
        {"0", 0},
    };
    for (const auto &c : cases) {
        const std::string line = "asynSetTraceMask " + portName + " 0 " + c.mask;
        // Return value 0 only says that the command ran; the mask read back shows what it did.
        EXPECT_EQ(iocshCmd(line.c_str()), 0) << line;
        EXPECT_EQ(asynStandin::traceMask(portName.c_str()), c.expected) << line;
    }
    ::testing::internal::CaptureStderr();
    iocshCmd(("asynSetTraceMask " + portName + " 0 LOUD").c_str());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("illegal mask 'LOUD'"));
    // The last case of the table left the mask at 0, and the refused word must not have changed
    // it.
    EXPECT_EQ(asynStandin::traceMask(portName.c_str()), 0);
}

TEST_F(Trace, ReportCallsTheDriversReportForOnePortOrAll)
{
    (*pvar_func_asynRegister)();
    // Gives LEVEL a value, so that the report at level 1 has something to show for it.
    driver->setIntegerParam(0, 17);
    ::testing::internal::CaptureStdout();
    iocshCmd(("asynReport 1 " + portName).c_str());
    const std::string one = ::testing::internal::GetCapturedStdout();
    // Both are No because the fixture makes its port with flags 0.
    EXPECT_THAT(one, HasSubstr(portName + " multiDevice:No canBlock:No autoConnect:Yes\n"));
    EXPECT_THAT(one, HasSubstr("Port: " + portName + "\n"));
    EXPECT_THAT(one, HasSubstr("name=LEVEL, value=17"));

    const std::string goneName = uniquePortName("GONE");
    // Constructs a driver and destroys it at once, which leaves a registered port without an
    // object.
    std::make_unique<TestPortDriver>(goneName, 1, 0).reset();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A null port name stands for all ports. Ports of earlier tests may still be registered in
    // this process, so the checks look for parts of the output and not for the whole.
    asynReport(0, nullptr);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string all = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(all, HasSubstr("Port: " + portName + "\n"));
    // Level 0 leaves out the parameters that level 1 listed above.
    EXPECT_THAT(all, Not(HasSubstr("LEVEL")));
    EXPECT_THAT(all, Not(HasSubstr("Port: " + goneName)));
    // A port whose driver is gone gets this line on standard error in place of a report, and the
    // walk over the other ports is not cut short.
    EXPECT_THAT(errors, HasSubstr("driver object of port " + goneName + " has been destroyed"));
}

}  // namespace
