// pollPeriod.cpp - the poll period of the ports configured from now on.
#include "pollPeriod.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>

#include <iocsh.h>

#include "console.h"
#include "portSettings.h"

namespace {

const iocshArg secondsArg = {"seconds", iocshArgString};
const iocshArg *const secondsArgs[] = {&secondsArg};
const iocshFuncDef pollPeriodFuncDef = {
    "MorvaneSetPollPeriod", 1, secondsArgs,
    "MorvaneSetPollPeriod seconds\n"
    "  The ports configured after it read the whole crate every period in\n"
    "  bulk, and their input records scan I/O Intr.  From 0.01 s to 86400 s\n"
    "  (a day); 0 turns it off.\n"};

void pollPeriodCallFunc(const iocshArgBuf *args)
{
    MorvaneSetPollPeriod(args[0].sval);
}

}  // namespace

std::optional<double> parsePollPeriod(const char *text, std::string &problem)
{
    if (text == nullptr || *text == '\0') {
        problem = "no period given";
        return std::nullopt;
    }
    errno = 0;
    char *end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0') {
        problem = "'" + std::string(text) + "' is not a number of seconds";
        return std::nullopt;
    }
    if (!std::isfinite(seconds) || errno == ERANGE) {
        problem = "'" + std::string(text) + "' is not a finite number of seconds";
        return std::nullopt;
    }
    if (seconds < 0) {
        problem = "'" + std::string(text) + "' is negative";
        return std::nullopt;
    }
    if (seconds != 0 && seconds < shortestPollPeriod) {
        problem = "'" + std::string(text) + "' is shorter than the shortest period, " +
                  periodText(shortestPollPeriod);
        return std::nullopt;
    }
    if (seconds > longestPollPeriod) {
        problem = "'" + std::string(text) + "' is longer than the longest period, " +
                  periodText(longestPollPeriod);
        return std::nullopt;
    }
    return seconds;
}

void registerPollPeriodCommand()
{
    iocshRegister(&pollPeriodFuncDef, pollPeriodCallFunc);
}

int MorvaneSetPollPeriod(const char *seconds)
{
    try {
        std::string problem;
        const std::optional<double> period = parsePollPeriod(seconds, problem);
        if (!period) {
            printConsoleError("MorvaneSetPollPeriod: refused, the period is unchanged: " + problem);
            return iocshSetError(1);
        }
        nextPortSettings().pollPeriod = *period;
    } catch (const std::exception &e) {
        printConsoleError(std::string("MorvaneSetPollPeriod: not set: ") + e.what());
        return iocshSetError(1);
    }
    return 0;
}
