// crateCommandParameters.cpp - the crate commands of a port: their
// parameters and records, what a write of one leaves on its record, and
// what asynReport shows of them.
#include <alarm.h>

#include "console.h"
#include "drvMorvane.h"
#include "recordTexts.h"
#include "requestTrace.h"

namespace {

std::string joined(const std::vector<std::string> &texts)
{
    std::string text;
    for (const std::string &item : texts) {
        text += (text.empty() ? "" : ", ") + printableText(item);
    }
    return text;
}

}  // namespace

// One list call at configuration.  Only Kill and ClearAlarm get a
// parameter, and a record when the port loads them: whatever else the
// crate lists is shown, never named.  The record follows the port, which
// sets it back to 0 after each write.
void Morvane::registerCrateCommands()
{
    const CrateCommands commands = discoverCrateCommands(crate->getHandle());
    if (commands.result != 0) {
        printConsoleError("MorvaneConfig: port '" + portName_ +
                          "': the crate's command list cannot be read; no crate command");
        return;
    }
    crateCommandsRead_ = true;
    otherCrateCommands_ = commands.others;
    std::vector<std::string> served;
    for (const CrateCommand &command : commands.known) {
        if (loadRecords_) {
            records_->followPort(command->getEpicsParamName());
        }
        createParamBinary(command, crateCommandList);
        served.push_back(command->getCommand() + " (" + command->getEpicsParamName() + ")");
    }
    printConsole(
        "Crate commands: " + (served.empty() ? std::string("none served") : joined(served)) +
        (otherCrateCommands_.empty()
             ? std::string()
             : "; listed without a parameter: " + joined(otherCrateCommands_)) +
        "\n");
}

// A command's record returns to 0 (its bo follows the port): without an
// alarm when the crate ran it or nothing was sent, with WRITE/INVALID when
// the command was refused or not sent.
void Morvane::finishCrateCommand(const Request &request, epicsUInt32 value, Outcome outcome)
{
    const auto found = crateCommandList.find(request.function);
    if (found == crateCommandList.end()) {
        return;
    }
    const bool ran = outcome == Outcome::served;
    if (ran && value == 1) {
        TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "%s run\n", found->second->getPlace().c_str());
    }
    // Every bit called back, so that the record hears of it also when it
    // held 0 already.
    setUIntDigitalParam(0, request.function, 0, 0xFFFFFFFF, 0xFFFFFFFF);
    setParamStatus(request.function, asynSuccess);
    setParamAlarmStatus(request.function, ran ? NO_ALARM : WRITE_ALARM);
    setParamAlarmSeverity(request.function, ran ? NO_ALARM : INVALID_ALARM);
    callParamCallbacks();
}

std::string Morvane::crateCommandsReport() const
{
    if (!crateCommandsRead_) {
        return {};
    }
    std::vector<std::string> served;
    for (const auto &entry : crateCommandList) {
        served.push_back(entry.second->getCommand());
    }
    return "  Crate commands: " + (served.empty() ? std::string("none served") : joined(served)) +
           "; listed without a parameter: " +
           (otherCrateCommands_.empty() ? std::string("none") : joined(otherCrateCommands_)) + "\n";
}
