// asynShellCommands.cpp - asynReport and the shell commands asynSetTraceMask
// and asynReport, installed by the registrar asynRegister (asyn.dbd's).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asynDriver.h"
#include "asynPortDriver.h"
#include "epicsExport.h"
#include "iocsh.h"
#include "portRegistry.h"

// Prints one line per port, then lets each living driver add its own report. A null or empty name
// selects every port, and then the result is 0 even if none is registered; only a name that
// matches nothing gives -1.
int asynReport(int details, const char *portName)
{
    bool found = false;
    for (const asynStandin::detail::PortEntry *entry : asynStandin::detail::allEntries()) {
        if (portName != nullptr && *portName != '\0' && entry->name != portName) {
            continue;
        }
        // Set before the destroyed test, so a port whose driver is gone still counts as found.
        found = true;
        std::printf("%s multiDevice:%s canBlock:%s autoConnect:%s\n", entry->name.c_str(),
                    (entry->flags & ASYN_MULTIDEVICE) ? "Yes" : "No",
                    (entry->flags & ASYN_CANBLOCK) ? "Yes" : "No",
                    entry->autoConnect ? "Yes" : "No");
        if (entry->driverDestroyed) {
            // Real asyn would call into freed memory here.
            std::fprintf(stderr, "asynReport: the driver object of port %s has been destroyed\n",
                         entry->name.c_str());
            continue;
        }
        entry->driver->report(stdout, details);
    }
    std::fflush(stdout);
    if (!found && portName != nullptr && *portName != '\0') {
        std::fprintf(stderr, "asynReport port %s not found\n", portName);
        return -1;
    }
    return 0;
}

namespace {

// A trace mask given as a number ("0x9", "9") or as names joined by '+' or
// '|' ("ERROR+DRIVER", "ASYN_TRACE_ERROR|ASYN_TRACEIO_DRIVER").
bool parseTraceMask(const char *text, int &mask)
{
    // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "010" is 8. The number
    // counts only if it uses up the whole text; anything left over sends the text to the name
    // parser.
    char *end = nullptr;
    const long number = std::strtol(text, &end, 0);
    if (*text != '\0' && *end == '\0') {
        mask = static_cast<int>(number);
        return true;
    }
    static const struct {
        const char *name;
        int bit;
    } names[] = {{"ERROR", ASYN_TRACE_ERROR},     {"DEVICE", ASYN_TRACEIO_DEVICE},
                 {"FILTER", ASYN_TRACEIO_FILTER}, {"DRIVER", ASYN_TRACEIO_DRIVER},
                 {"FLOW", ASYN_TRACE_FLOW},       {"WARNING", ASYN_TRACE_WARNING}};
    // Cleared before the names are combined. An empty text skips the loop and gives mask 0 with
    // success.
    mask = 0;
    std::string rest = text;
    while (!rest.empty()) {
        // "ERROR+DRIVER" yields "ERROR", then "DRIVER". A trailing separator is accepted because
        // nothing is left to parse, but a leading or doubled one makes an empty word, which is
        // refused.
        const std::size_t cut = rest.find_first_of("+|");
        std::string word = rest.substr(0, cut);
        rest = cut == std::string::npos ? "" : rest.substr(cut + 1);
        // The prefix is optional and is not matched against the kind of bit, so
        // "ASYN_TRACE_DRIVER" works as well. Names are case-sensitive.
        for (const char *prefix : {"ASYN_TRACEIO_", "ASYN_TRACE_"}) {
            if (word.rfind(prefix, 0) == 0) {
                word.erase(0, std::strlen(prefix));
            }
        }
        bool known = false;
        for (const auto &entry : names) {
            if (word == entry.name) {
                mask |= entry.bit;
                known = true;
            }
        }
        // The mask may already hold bits from earlier words, so callers must ignore it on failure.
        if (!known) {
            return false;
        }
    }
    return true;
}

const iocshArg traceMaskPortArg = {"portName", iocshArgString};
const iocshArg traceMaskAddrArg = {"addr", iocshArgInt};
const iocshArg traceMaskMaskArg = {"mask", iocshArgString};
const iocshArg *const traceMaskArgs[] = {&traceMaskPortArg, &traceMaskAddrArg, &traceMaskMaskArg};
// The count has to equal the number of entries in traceMaskArgs, whose order is the order of
// args[] in traceMaskCall().
const iocshFuncDef traceMaskDef = {"asynSetTraceMask", 3, traceMaskArgs,
                                   "Sets a port's trace mask (a number or ERROR+DRIVER...).\n"};
void traceMaskCall(const iocshArgBuf *args)
{
    int mask = 0;
    // A missing mask argument counts as "0" and switches tracing off.
    const char *text = args[2].sval != nullptr ? args[2].sval : "0";
    if (!parseTraceMask(text, mask)) {
        std::fprintf(stderr, "asynSetTraceMask: illegal mask '%s'\n", text);
        return;
    }
    asynSetTraceMask(args[0].sval, args[1].ival, mask);
}

const iocshArg reportLevelArg = {"level", iocshArgInt};
const iocshArg reportPortArg = {"port", iocshArgString};
const iocshArg *const reportArgs[] = {&reportLevelArg, &reportPortArg};
// Two arguments, read by position in reportCall(): the level first, then the port.
const iocshFuncDef reportDef = {"asynReport", 2, reportArgs,
                                "Reports every port, or one, at a level of detail.\n"};
void reportCall(const iocshArgBuf *args)
{
    asynReport(args[0].ival, args[1].sval);
}

void asynRegister(void)
{
    // The definitions have static storage, so they remain valid after this function returns.
    iocshRegister(&traceMaskDef, traceMaskCall);
    iocshRegister(&reportDef, reportCall);
}

}  // namespace

extern "C" {
epicsExportRegistrar(asynRegister);
}
