// pollExitTest.cpp - a port in poll mode when its IOC's process ends: the
// poller's thread is stopped by the module's exit handler before the IOC
// shuts down and frees what the thread uses, and makes no wrapper call after.
//
// Each case runs in a child process of its own, this program started again
// with the case's name: an IOC on a small simulated crate with records,
// polled every 0.05 s, ends its process once a few cycles have run.  The
// parent checks that the child exits with 0 within a time limit, with no
// sanitizer report, and what the child saw at the IOC's shutdown: its own
// shutdown hook, registered before the module's, runs before the module's
// hook could stop the poller, so only the exit handler can have stopped it.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <envDefs.h>
#include <epicsExit.h>
#include <epicsThread.h>
#include <epicsUnitTest.h>
#include <initHooks.h>
#include <iocInit.h>

#include "drvMorvane.h"
#include "hvsim/Simulator.h"
#include "pollPeriod.h"
#include "poller.h"

extern "C" int recordsTestIoc_registerRecordDeviceDriver(struct dbBase *pdbbase);
extern char **environ;

namespace {

constexpr const char *pollSeconds = "0.05";
constexpr int cyclesBeforeExit = 3;
// How long the child watches for wrapper calls once the IOC shuts down:
// five periods.
constexpr double quietSeconds = 0.25;
constexpr double childTimeLimit = 30;
constexpr int channels = 2;

// ---- the child: an IOC that ends its process ----

// Points into argv: when main returns, a static std::string made after base
// registered its exit handlers would be gone before they run.
const char *childPort = "";

hvsim::CrateDescription exitCrate()
{
    using namespace hvsim::build;
    hvsim::Board board;
    board.model = "A1536";
    board.parameters = {numeric("Temp", hvsim::modeRO, 30, 0, 100, 4, 0)};
    for (int c = 0; c < channels; ++c) {
        board.channels.push_back({numeric("V0Set", hvsim::modeRW, 100, 0, 3000, 2, 0),
                                  numeric("VMon", hvsim::modeRO, 99, 0, 3000, 2, 0),
                                  ofType("Status", hvsim::typeChStatus, hvsim::modeRO, 1),
                                  onOff("Pw", hvsim::modeRW, 1)});
    }
    hvsim::CrateDescription crate;
    crate.slots = {board};
    crate.properties = {textProperty("Name", hvsim::modeRO, "exit crate")};
    return crate;
}

// The cycles the poller has run since the log was cleared: one list call
// over the board's channels each.
size_t cyclesRun()
{
    size_t cycles = 0;
    for (const hvsim::Call &call : hvsim::calls()) {
        cycles += call.function == "CAENHV_GetChParam" && call.parameter == "VMon" &&
                          call.count == channels
                      ? 1
                      : 0;
    }
    return cycles;
}

// Registered before the module's hook, so that it runs first at the IOC's
// shutdown.  Says whether the poller still runs and which wrapper calls
// come in the next periods.
void watchShutdown(initHookState state)
{
    if (state != initHookAtShutdown) {
        return;
    }
    const auto poller = findPoller(childPort);
    const char *seen = poller == nullptr ? "missing" : poller->running() ? "running" : "stopped";
    hvsim::clearCalls();
    epicsThreadSleep(quietSeconds);
    std::printf("at the IOC's shutdown: poller %s, %zu wrapper calls in %.2f s\n", seen,
                hvsim::calls().size(), quietSeconds);
    for (const std::string &call : hvsim::callStrings()) {
        std::printf("  %s\n", call.c_str());
    }
    std::fflush(stdout);
}

void exitFromThread(void *)
{
    epicsExit(0);
}

// Boots the IOC, waits for the cycles and ends the process as `how` says;
// returns only when it cannot.
int runIoc(const std::string &how)
{
    hvsim::useCrate(exitCrate());
    epicsEnvSet("EPICS_DB_INCLUDE_PATH", MORVANE_TOP "/db");
    testdbPrepare();
    testdbReadDatabase("recordsTestIoc.dbd", nullptr, nullptr);
    recordsTestIoc_registerRecordDeviceDriver(pdbbase);
    initHookRegister(watchShutdown);
    MorvaneSetEpicsPrefix("PX:");
    MorvaneSetPollPeriod(pollSeconds);
    MorvaneConfig(childPort, 2, const_cast<char *>("10.0.0.1"), "admin", "admin");
    if (findPoller(childPort) == nullptr || iocBuildIsolated() != 0 || iocRun() != 0) {
        std::fprintf(stderr, "the polled IOC did not start\n");
        return 1;
    }
    hvsim::clearCalls();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cyclesRun() < cyclesBeforeExit) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "fewer than %d cycles in 10 s\n", cyclesBeforeExit);
            return 1;
        }
        epicsThreadSleep(0.01);
    }
    std::printf("cycles ran before the exit\n");
    std::fflush(stdout);
    if (how == "epicsExit") {
        epicsExit(0);
    } else if (how == "epicsExitOnAnotherThread") {
        epicsThreadMustCreate("exitNow", epicsThreadPriorityMedium,
                              epicsThreadGetStackSize(epicsThreadStackSmall), exitFromThread,
                              nullptr);
        epicsThreadSleep(childTimeLimit);
        std::fprintf(stderr, "epicsExit on another thread did not end the process\n");
        return 1;
    } else if (how == "returnFromMain") {
        return 0;
    }
    std::fprintf(stderr, "no way to end named '%s'\n", how.c_str());
    return 1;
}

// ---- the parent ----

struct ChildRun {
    bool ended = false;  // within the time limit
    int status = 0;      // as waitpid gives it
    std::string out;
    std::string err;
};

// Runs this program with the arguments, its standard output and error
// read through pipes; a child that has not ended in time is killed.
ChildRun runSelf(const std::vector<std::string> &arguments)
{
    ChildRun run;
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        run.err = "no pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (const int fd : {out[0], out[1], err[0], err[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    std::vector<std::string> texts = {"pollExitTest"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &text : texts) {
        argv.push_back(&text[0]);
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        run.err = std::string("posix_spawn: ") + std::strerror(spawned);
        return run;
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(childTimeLimit);
    pollfd fds[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sinks[] = {&run.out, &run.err};
    int open = 2;
    bool late = false;
    while (open > 0 && !late) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        late = left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) == 0;
        for (int i = 0; i < 2 && !late; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0) {
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<size_t>(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    if (late) {
        kill(child, SIGKILL);
    }
    for (const pollfd &fd : fds) {
        if (fd.fd >= 0) {
            close(fd.fd);
        }
    }
    waitpid(child, &run.status, 0);
    run.ended = !late;
    return run;
}

void diagnoseLines(const char *what, const std::string &text)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        testDiag("%s: %s", what, line.c_str());
        start = end == std::string::npos ? text.size() : end + 1;
    }
}

bool hasSanitizerReport(const std::string &err)
{
    return err.find("Sanitizer") != std::string::npos ||
           err.find("runtime error:") != std::string::npos;
}

struct ExitCase {
    const char *how;
    const char *description;
};

const ExitCase exitCases[] = {
    {"epicsExit", "epicsExit(0) on the main thread, as the IOC's main program does"},
    {"epicsExitOnAnotherThread", "epicsExit(0) on a thread of its own"},
    {"returnFromMain", "main returning with the IOC running (base's handlers run at exit)"},
};

void testExitCase(const ExitCase &c)
{
    testDiag("%s", c.description);
    const std::string port = "PX" + std::to_string(getpid()) + c.how;
    const ChildRun run = runSelf({c.how, port});
    unlink(("/tmp/Morvane_" + port + "_crateInfo.txt").c_str());
    const bool exitedWell = run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    testOk(exitedWell, "%s: the process exits with 0 within %.0f s", c.how, childTimeLimit);
    if (!exitedWell) {
        testDiag("ended %s, status %d", run.ended ? "in time" : "late (killed)", run.status);
    }
    testOk(!hasSanitizerReport(run.err), "%s: no sanitizer report", c.how);
    testOk(run.out.find("cycles ran before the exit\n") != std::string::npos,
           "%s: the poller's cycles ran before the exit", c.how);
    const std::string stopped =
        "at the IOC's shutdown: poller stopped, 0 wrapper calls in 0.25 s\n";
    testOk(run.out.find(stopped) != std::string::npos,
           "%s: the exit handler stopped the poller before the IOC shut down; no call after",
           c.how);
    if (!exitedWell || hasSanitizerReport(run.err) || run.out.find(stopped) == std::string::npos) {
        diagnoseLines("child's output", run.out);
        diagnoseLines("child's error output", run.err);
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc == 3) {
        childPort = argv[2];
        return runIoc(argv[1]);
    }
    testPlan(4 * static_cast<int>(std::size(exitCases)));
    for (const ExitCase &c : exitCases) {
        testExitCase(c);
    }
    return testDone();
}
