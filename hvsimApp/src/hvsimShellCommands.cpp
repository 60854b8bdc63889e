// hvsimShellCommands.cpp - IOC shell commands that drive the crate
// simulator a simulation IOC runs on: hvsimAdvanceClock (its clock) and
// hvsimSetReachable (whether a crate answers).  A bad argument prints one
// line on the shell's standard error and changes nothing.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include <epicsExport.h>
#include <epicsStdio.h>
#include <iocsh.h>

#include "hvsim/Simulator.h"

namespace {

void complain(const std::string &message)
{
    std::fflush(epicsGetStdout());
    FILE *err = epicsGetStderr();
    std::fprintf(err, "%s\n", message.c_str());
    std::fflush(err);
}

bool given(const char *word)
{
    return word != nullptr && *word != '\0';
}

std::optional<double> parseSeconds(const std::string &word)
{
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(word.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A crate index: decimal digits only.
std::optional<std::size_t> parseCrateIndex(const std::string &word)
{
    if (word.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(word.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(value);
}

const iocshArg secondsArg = {"seconds", iocshArgString};
const iocshArg *const advanceArgs[] = {&secondsArg};
const iocshFuncDef advanceDef = {
    "hvsimAdvanceClock", 1, advanceArgs,
    "Moves the simulator's clock on: hvsimAdvanceClock SECONDS (0 to 1e9).  With\n"
    "HVSIM_CLOCK=manual this is the only way time passes for the simulated crates.\n"};

void advanceCall(const iocshArgBuf *args)
{
    if (!given(args[0].sval)) {
        complain("Usage: hvsimAdvanceClock SECONDS");
        return;
    }
    const auto seconds = parseSeconds(args[0].sval);
    if (!seconds) {
        complain(std::string("hvsimAdvanceClock: '") + args[0].sval +
                 "' is not a number of seconds");
        return;
    }
    if (*seconds < 0) {
        complain(std::string("hvsimAdvanceClock: the clock only moves forward, not by ") +
                 args[0].sval + " seconds");
        return;
    }
    try {
        hvsim::advanceClock(*seconds);
    } catch (const std::exception &error) {
        complain(std::string("hvsimAdvanceClock: ") + error.what());
    }
}

const iocshArg crateArg = {"crate index", iocshArgString};
const iocshArg reachableArg = {"reachable (0 or 1)", iocshArgString};
const iocshArg *const reachableArgs[] = {&crateArg, &reachableArg};
const iocshFuncDef reachableDef = {
    "hvsimSetReachable", 2, reachableArgs,
    "Makes a simulated crate unreachable (0: every call on it fails) or reachable\n"
    "again (1): hvsimSetReachable CRATE 0|1 (CRATE counts from 0 in the order served).\n"};

void reachableCall(const iocshArgBuf *args)
{
    if (!given(args[0].sval) || !given(args[1].sval)) {
        complain("Usage: hvsimSetReachable CRATE 0|1");
        return;
    }
    const auto crate = parseCrateIndex(args[0].sval);
    if (!crate) {
        complain(std::string("hvsimSetReachable: '") + args[0].sval +
                 "' is not a crate index (0, 1, ...)");
        return;
    }
    const std::string state = args[1].sval;
    if (state != "0" && state != "1") {
        complain("hvsimSetReachable: '" + state + "' is neither 0 (unreachable) nor 1 (reachable)");
        return;
    }
    try {
        hvsim::setReachable(state == "1", *crate);
    } catch (const std::exception &error) {
        complain(std::string("hvsimSetReachable: ") + error.what());
    }
}

}  // namespace

static void hvsimShellRegister(void)
{
    iocshRegister(&advanceDef, advanceCall);
    iocshRegister(&reachableDef, reachableCall);
}

extern "C" {
epicsExportRegistrar(hvsimShellRegister);
}
