// eventPortsCommand.cpp - the event servers' ports of the ports configured
// from now on.
#include "eventPortsCommand.h"

#include <iocsh.h>

#include "console.h"

namespace {

const iocshArg firstArg = {"first", iocshArgInt};
const iocshArg lastArg = {"last", iocshArgInt};
const iocshArg *const eventPortsArgs[] = {&firstArg, &lastArg};
const iocshFuncDef eventPortsFuncDef = {
    "MorvaneSetEventPorts", 2, eventPortsArgs,
    "MorvaneSetEventPorts first last\n"
    "  The ports configured after it take the changes their SY4527 or SY5527\n"
    "  crate sends (event mode) on the first free local TCP port from first\n"
    "  to last (within 1024 to 32767), and their input records scan I/O Intr.\n"
    "  0 0 turns it off.\n"};

void eventPortsCallFunc(const iocshArgBuf *args)
{
    MorvaneSetEventPorts(args[0].ival, args[1].ival);
}

}  // namespace

std::optional<EventPorts> checkEventPorts(int first, int last, std::string &problem)
{
    if (first == 0 && last == 0) {
        return EventPorts{};
    }
    const std::string range = std::to_string(first) + " to " + std::to_string(last);
    if (first < lowestEventPort || first > highestEventPort || last < lowestEventPort ||
        last > highestEventPort) {
        problem = "the range " + range + " is not within " + std::to_string(lowestEventPort) +
                  " to " + std::to_string(highestEventPort);
        return std::nullopt;
    }
    if (first > last) {
        problem = "the range " + range + " ends before it begins";
        return std::nullopt;
    }
    return EventPorts{first, last};
}

void registerEventPortsCommand()
{
    iocshRegister(&eventPortsFuncDef, eventPortsCallFunc);
}

int MorvaneSetEventPorts(int first, int last)
{
    std::string problem;
    const std::optional<EventPorts> ports = checkEventPorts(first, last, problem);
    if (!ports) {
        printConsoleError("MorvaneSetEventPorts: refused, the event ports are unchanged: " +
                          problem);
        return iocshSetError(1);
    }
    nextPortSettings().eventPorts = *ports;
    return 0;
}
