// hvsimShellCommands.cpp - IOC shell commands that drive the crate
// simulator a simulation IOC runs on: hvsimAdvanceClock (its clock),
// hvsimSetReachable (whether a crate answers), hvsimRebootCrate (a crate's
// reboot), hvsimReplaceBoard (another board in a slot) and hvsimEventFault
// (a fault of a crate's event stream).  A bad argument prints one line on
// the shell's standard error and changes nothing.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>

#include <epicsExport.h>
#include <iocsh.h>

#include "CAENHVWrapper.h"
#include "hvsim/Simulator.h"
#include "hvsimShellArguments.h"

namespace {

using namespace hvsimShell;

// Every argument is declared as a string, numbers included, so that the handlers parse the words
// themselves and can tell a missing or malformed one from 0. hvsimRebootCrate shares this
// descriptor.
const iocshArg secondsArg = {"seconds", iocshArgString};
const iocshArg *const advanceArgs[] = {&secondsArg};
const iocshFuncDef advanceDef = {
    "hvsimAdvanceClock", 1, advanceArgs,
    "Moves the simulator's clock on: hvsimAdvanceClock SECONDS (0 to 1e9).  With\n"
    "HVSIM_CLOCK=manual this is the only way time passes for the simulated crates.\n"};

void advanceCall(const iocshArgBuf *args)
{
    // An argument left out arrives as a null pointer, which must not reach the std::string
    // conversions below.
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
    // Only the sign is checked here, after parseSeconds has ruled out infinities and NaN. Any
    // further limit is left to advanceClock, whose exception text becomes the complaint.
    if (*seconds < 0) {
        complain(std::string("hvsimAdvanceClock: the clock only moves forward, not by ") +
                 args[0].sval + " seconds");
        return;
    }
    // The simulator reports refusals by throwing; catching here turns them into a complaint
    // instead of letting them unwind into the shell that called the handler.
    try {
        hvsim::advanceClock(*seconds);
    } catch (const std::exception &error) {
        complain(std::string("hvsimAdvanceClock: ") + error.what());
    }
}

// The crate argument of every command that names one.
const iocshArg crateArg = {"crate index", iocshArgString};

// The crate a command names, or nullopt after the complaint.
std::optional<std::size_t> crateNamed(const char *command, const char *word)
{
    // The word must not be null, so callers test it with given() first. Only its form is checked:
    // "7" passes even when fewer crates are served, and the simulator call has to refuse it.
    const auto crate = parseCrateIndex(word);
    if (!crate) {
        complain(std::string(command) + ": '" + word + "' is not a crate index (0, 1, ...)");
    }
    return crate;
}

const iocshArg reachableArg = {"reachable (0 or 1)", iocshArgString};
// The order here fixes the indices the handler reads, args[0] for the crate and args[1] for the
// state; the count in the definition below must match the array's length.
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
    const auto crate = crateNamed("hvsimSetReachable", args[0].sval);
    if (!crate) {
        return;
    }
    const std::string state = args[1].sval;
    // The word is compared as text, so "01" or "true" is refused rather than read as a number.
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

const iocshArg *const rebootArgs[] = {&crateArg, &secondsArg};
const iocshFuncDef rebootDef = {
    "hvsimRebootCrate", 2, rebootArgs,
    "Reboots a simulated crate: its sessions end (their handles fail from now on),\n"
    "and for SECONDS on the simulator's clock it takes no log-in; then new log-ins\n"
    "get new handles: hvsimRebootCrate CRATE SECONDS (CRATE counts from 0).\n"};

// Both words are parsed before the crate is touched, so a bad duration ends no session. A duration
// of 0 is accepted: the sessions still end, but log-ins need not wait.
void rebootCall(const iocshArgBuf *args)
{
    if (!given(args[0].sval) || !given(args[1].sval)) {
        complain("Usage: hvsimRebootCrate CRATE SECONDS");
        return;
    }
    const auto crate = crateNamed("hvsimRebootCrate", args[0].sval);
    if (!crate) {
        return;
    }
    const auto seconds = parseSeconds(args[1].sval);
    if (!seconds) {
        complain(std::string("hvsimRebootCrate: '") + args[1].sval +
                 "' is not a number of seconds");
        return;
    }
    // This catches negatives with a message of its own; a value above the limit, such as 2e9, goes
    // on to rebootCrate, which throws std::invalid_argument and is reported below.
    if (*seconds < 0) {
        complain(std::string("hvsimRebootCrate: a reboot lasts 0 seconds or more, not ") +
                 args[1].sval);
        return;
    }
    try {
        // The duration comes first and the crate second, the reverse of the typed order. Swapped
        // arguments would still compile, since double and size_t convert to each other.
        hvsim::rebootCrate(*seconds, *crate);
    } catch (const std::exception &error) {
        complain(std::string("hvsimRebootCrate: ") + error.what());
    }
}

const iocshArg slotArg = {"slot", iocshArgString};
const iocshArg modelArg = {"model", iocshArgString};
// 0 to 65535 or 0 to 4294967295, as the wrapper's release the simulator was
// built as has them (hvsim::largestSerial).
const std::string serialRange = "0 to " + std::to_string(hvsim::largestSerial());
const std::string serialName = "serial number (" + serialRange + ")";
const iocshArg serialArg = {serialName.c_str(), iocshArgString};
const iocshArg *const replaceArgs[] = {&crateArg, &slotArg, &modelArg, &serialArg};
const iocshFuncDef replaceDef = {
    "hvsimReplaceBoard", 4, replaceArgs,
    "Puts another board into an occupied slot of a simulated crate, as the crate map\n"
    "reports it from now on: hvsimReplaceBoard CRATE SLOT MODEL SERIAL.  A model of\n"
    "the default crate (A1536, A1834, A7032) comes with its own channels; another\n"
    "keeps the old board's.\n"};

void replaceCall(const iocshArgBuf *args)
{
    const char *model = args[2].sval;
    if (!given(args[0].sval) || !given(args[1].sval) || model == nullptr || !given(args[3].sval)) {
        complain("Usage: hvsimReplaceBoard CRATE SLOT MODEL SERIAL");
        return;
    }
    const auto crate = crateNamed("hvsimReplaceBoard", args[0].sval);
    if (!crate) {
        return;
    }
    const auto slot = parseWholeNumber(args[1].sval, std::numeric_limits<int>::max());
    if (!slot) {
        complain(std::string("hvsimReplaceBoard: '") + args[1].sval +
                 "' is not a slot number (0, 1, ...)");
        return;
    }
    if (*model == '\0') {
        complain("hvsimReplaceBoard: the model must not be empty");
        return;
    }
    const auto serial = parseWholeNumber(args[3].sval, hvsim::largestSerial());
    if (!serial) {
        std::string message = std::string("hvsimReplaceBoard: '") + args[3].sval +
                              "' is not a serial number (" + serialRange + ")";
        // A number of 32 bits that a build as release 6 cannot carry.
        if (parseWholeNumber(args[3].sval, std::numeric_limits<std::uint32_t>::max())) {
            message += std::string(": release ") + CAENHVLibSwRel() +
                       " of the wrapper, which the simulator was built as, has 16-bit serial "
                       "numbers";
        }
        complain(message);
        return;
    }
    try {
        hvsim::replaceBoard(static_cast<int>(*slot), model, static_cast<std::uint32_t>(*serial),
                            *crate);
    } catch (const std::exception &error) {
        complain(std::string("hvsimReplaceBoard: ") + error.what());
    }
}

const iocshArg kindArg = {"kind", iocshArgString};
const iocshArg timesArg = {"frames (empty: every one)", iocshArgString};
const iocshArg textArg = {"alarm text", iocshArgString};
const iocshArg *const eventFaultArgs[] = {&crateArg, &kindArg, &timesArg, &textArg};
const iocshFuncDef eventFaultDef = {
    "hvsimEventFault", 4, eventFaultArgs,
    "Makes a simulated crate's event stream go wrong, for tests of the receiving\n"
    "side: hvsimEventFault CRATE KIND [FRAMES] [TEXT].  KIND: drop (frames are not\n"
    "sent), unknownItem, badIndex, malformed, trMode, alarm (an ALARM event with\n"
    "TEXT), badFrame (broken on the wire); for FRAMES frames, or every one.\n"
    "hvsimEventFault CRATE none clears the crate's event faults.\n"};

const std::string eventFaultKinds =
    "drop, unknownItem, badIndex, malformed, trMode, alarm, badFrame or none";

void eventFaultCall(const iocshArgBuf *args)
{
    if (!given(args[0].sval) || !given(args[1].sval)) {
        complain("Usage: hvsimEventFault CRATE KIND [FRAMES] [TEXT]");
        return;
    }
    const auto crate = crateNamed("hvsimEventFault", args[0].sval);
    if (!crate) {
        return;
    }
    const std::string kind = args[1].sval;
    const auto known = hvsim::eventFaultKind(kind);
    if (!known && kind != "none") {
        complain("hvsimEventFault: '" + kind + "' is not a kind of event fault (" +
                 eventFaultKinds + ")");
        return;
    }
    hvsim::EventFault fault;
    if (given(args[2].sval)) {
        const auto times = parseWholeNumber(args[2].sval, std::numeric_limits<int>::max());
        if (!times) {
            complain(std::string("hvsimEventFault: '") + args[2].sval +
                     "' is not a number of frames (0, 1, ...)");
            return;
        }
        fault.times = static_cast<int>(*times);
    }
    if (args[3].sval != nullptr) {
        fault.text = args[3].sval;
    }
    try {
        if (known) {
            fault.kind = *known;
            hvsim::addEventFault(fault, *crate);
        } else {
            hvsim::clearEventFaults(*crate);
        }
    } catch (const std::exception &error) {
        complain(std::string("hvsimEventFault: ") + error.what());
    }
}

}  // namespace

static void hvsimShellRegister(void)
{
    iocshRegister(&advanceDef, advanceCall);
    iocshRegister(&reachableDef, reachableCall);
    iocshRegister(&rebootDef, rebootCall);
    iocshRegister(&replaceDef, replaceCall);
    iocshRegister(&eventFaultDef, eventFaultCall);
}

extern "C" {
// Exports the function under its C name, so that a registrar entry in the IOC's database
// definition can have it run at startup; the commands exist only after that.
epicsExportRegistrar(hvsimShellRegister);
}
