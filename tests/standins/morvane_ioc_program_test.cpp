// The stand-in IOC program: registrars called before the script, the
// script echoed and run, then standard input until exit, and its exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "standinsTestFiles.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct IocRun {
    int exitCode;
    std::string output;
};

// Runs morvaneIoc with arguments, standard input from a file.
IocRun runIoc(const std::string &arguments, const std::string &inputFile)
{
    const std::string command =
        std::string(MORVANE_IOC_PATH) + " " + arguments + " < " + inputFile + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    IocRun run{-1, ""};
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(MorvaneIoc, RunsTheScriptThenStandardInputUntilExit)
{
    ScratchDirectory scratch;
    const std::string script = scratch.write("st.cmd", "epicsEnvSet STANDIN_IOC_GREETING hello\n"
                                                       "help\n");
    const std::string input = scratch.write("input", "epicsEnvShow STANDIN_IOC_GREETING\n"
                                                     "exit\n"
                                                     "epicsEnvShow HOME\n");
    const IocRun run = runIoc(script, input);
    EXPECT_EQ(run.exitCode, 0);
    // The registrars ran before the script: its help lists their commands.
    for (const char *command : {"\nMorvaneConfig\n", "\nMorvaneSetEpicsPrefix\n", "\nasynReport\n",
                                "\nasynSetTraceMask\n"}) {
        EXPECT_THAT(run.output, HasSubstr(command));
    }
    const std::size_t scriptLine = run.output.find("epicsEnvSet STANDIN_IOC_GREETING hello\n");
    const std::size_t inputResult = run.output.find("STANDIN_IOC_GREETING=hello\n");
    ASSERT_NE(scriptLine, std::string::npos) << run.output;
    ASSERT_NE(inputResult, std::string::npos) << run.output;
    EXPECT_LT(scriptLine, inputResult);
    EXPECT_THAT(run.output, Not(HasSubstr("HOME=")));    // after exit
    EXPECT_THAT(run.output, Not(HasSubstr("epics> ")));  // no terminal, no prompt
}

TEST(MorvaneIoc, ExitInTheScriptEndsTheProgram)
{
    ScratchDirectory scratch;
    const std::string script = scratch.write("st.cmd", "exit\n");
    const std::string input = scratch.write("input", "epicsEnvShow NOT_REACHED\n");
    const IocRun run = runIoc(script, input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.output, Not(HasSubstr("NOT_REACHED")));
}

TEST(MorvaneIoc, WithoutAScriptReadsStandardInputAndAnUnreadableOneFails)
{
    ScratchDirectory scratch;
    const std::string input =
        scratch.write("input", "epicsEnvSet STANDIN_A 1\nepicsEnvShow STANDIN_A\n");
    const IocRun plain = runIoc("", input);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_THAT(plain.output, HasSubstr("STANDIN_A=1\n"));

    const IocRun missing = runIoc(scratch.path() + "/missing.cmd", input);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.output, HasSubstr("Can't open " + scratch.path() + "/missing.cmd"));
    EXPECT_THAT(missing.output, HasSubstr("STANDIN_A=1\n"));  // the shell still ran
}

}  // namespace
