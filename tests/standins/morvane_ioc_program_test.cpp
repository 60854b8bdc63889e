// The stand-in IOC program: registrars called before the script, the
// script echoed and run, then standard input until exit, and its exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "standinsTestFiles.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What one run of the program left behind. output holds standard output and standard error
// together, and exitCode is -1 when the program did not exit by itself, for example when a signal
// ended it.
struct IocRun {
    int exitCode;
    std::string output;
};

// Runs morvaneIoc with arguments, standard input from a file.
IocRun runIoc(const std::string &arguments, const std::string &inputFile)
{
    // popen hands this line to a shell, which does the redirections and splits the arguments at
    // blanks, so the paths must not contain any. 2>&1 puts error messages into the same stream
    // that the tests search.
    const std::string command =
        std::string(MORVANE_IOC_PATH) + " " + arguments + " < " + inputFile + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    IocRun run{-1, ""};
    char buffer[4096];
    size_t n = 0;
    // Reads to the end of the output before pclose, as the program could otherwise block on a full
    // pipe while this side waits for it. The buffer is not terminated by a zero, so the byte count
    // goes along.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status, not an exit code. An exit code lies between 0 and 255, so -1
    // cannot be mistaken for one.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(MorvaneIoc, RunsTheScriptThenStandardInputUntilExit)
{
    ScratchDirectory scratch;
    const std::string script = scratch.write("st.cmd", "epicsEnvSet STANDIN_IOC_GREETING hello\n"
                                                       "help\n");
    // The first line prints a variable that the script set, which shows that both inputs share one
    // environment. The line after exit must have no effect.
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
    // The script line is found by its echo, the input line by its result; their positions in the
    // one output stream prove the order.
    const std::size_t scriptLine = run.output.find("epicsEnvSet STANDIN_IOC_GREETING hello\n");
    const std::size_t inputResult = run.output.find("STANDIN_IOC_GREETING=hello\n");
    ASSERT_NE(scriptLine, std::string::npos) << run.output;
    ASSERT_NE(inputResult, std::string::npos) << run.output;
    EXPECT_LT(scriptLine, inputResult);
    EXPECT_THAT(run.output, Not(HasSubstr("HOME=")));    // after exit
    EXPECT_THAT(run.output, Not(HasSubstr("epics> ")));  // no terminal, no prompt
}

// After exit in the script the program must not turn to standard input. Had it done so, the name
// NOT_REACHED would show in the output.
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
    // This input has no exit, so the end of the file has to end the shell, with code 0.
    const std::string input =
        scratch.write("input", "epicsEnvSet STANDIN_A 1\nepicsEnvShow STANDIN_A\n");
    const IocRun plain = runIoc("", input);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_THAT(plain.output, HasSubstr("STANDIN_A=1\n"));

    const IocRun missing = runIoc(scratch.path() + "/missing.cmd", input);
    // The script's failure decides the exit code, although the commands from standard input
    // succeed afterwards.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.output, HasSubstr("Can't open " + scratch.path() + "/missing.cmd"));
    EXPECT_THAT(missing.output, HasSubstr("STANDIN_A=1\n"));  // the shell still ran
}

TEST(MorvaneIoc, IocInitBindsTheRecordsOfAConfiguredCrate)
{
    ScratchDirectory scratch;
    // The driver's info file in /tmp is named after the port, so the process id keeps test
    // programs that run side by side apart.
    const std::string port = "PROGRAM_" + std::to_string(getpid());
    const std::string config =
        "MorvaneConfig(\"" + port + "\", 2, \"127.0.0.1\", \"admin\", \"admin\")\n";
    // The prefix is set before the crate is configured, and the records are then addressed under
    // PRG: in the input below.
    const std::string script =
        scratch.write("st.cmd", "MorvaneSetEpicsPrefix(\"PRG:\")\n" + config + "iocInit\n");
    // Writes the setting, makes the read-back record process by writing to its PROC field, and
    // just then reads its value and its alarm status. Without the PROC step the value read would
    // depend on when the record last processed.
    const std::string input = scratch.write("input", "dbpf PRG:S00:C00:V0SET:St 250\n"
                                                     "dbpf PRG:S00:C00:V0SET:Rd.PROC 1\n"
                                                     "dbgf PRG:S00:C00:V0SET:Rd\n"
                                                     "dbgf PRG:S00:C00:V0SET:Rd.STAT\n");
    const IocRun run = runIoc(script, input);
    // The info file outlasts the program and lies outside the scratch directory, so it is removed
    // by hand.
    unlink(("/tmp/Morvane_" + port + "_crateInfo.txt").c_str());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.output, HasSubstr("iocRun: All initialization complete"));
    EXPECT_THAT(run.output, Not(HasSubstr("unbound")));
    // Matching the echoed command together with the answer ties the value to this command, as the
    // same 250 is printed for the other record too.
    EXPECT_THAT(run.output, HasSubstr("dbpf PRG:S00:C00:V0SET:St 250\nDBF_DOUBLE:         250\n"));
    // The input record reads the new set value back.
    EXPECT_THAT(run.output, HasSubstr("dbgf PRG:S00:C00:V0SET:Rd\nDBF_DOUBLE:         250\n"));
    EXPECT_THAT(run.output, HasSubstr("DBF_MENU:           \"NO_ALARM\""));
}

}  // namespace
