// crateCommand.cpp - crate commands through one wrapper call each.
#include "crateCommand.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "console.h"
#include "crateCommandCalls.h"
#include "crateSession.h"
#include "naming.h"

namespace {

const std::string idleState = "Idle";

}  // namespace

CrateCommand ICrateCommand::create(const CrateHandle &h, CrateCommandPlan p)
{
    return std::make_shared<ICrateCommand>(h, std::move(p));
}

ICrateCommand::ICrateCommand(const CrateHandle &h, CrateCommandPlan p)
    : handle(h), plan(std::move(p))
{}

uint32_t ICrateCommand::getVal() const
{
    return 0;
}

void ICrateCommand::setVal(uint32_t value) const
{
    if (value == 0) {
        return;
    }
    if (value != 1) {
        throw std::runtime_error("value not sent: " + getPlace() + " takes 1 (run) or 0 (nothing)");
    }
    if (const int result = execComm(handle, plan.command); result != 0) {
        throwWrapperError("CAENHV_ExecComm", handle, result);
    }
}

const std::string &ICrateCommand::getCommand() const
{
    return plan.command;
}

std::string ICrateCommand::getMode() const
{
    return processMode(writeOnlyMode);
}

std::string ICrateCommand::getEpicsParamName() const
{
    return plan.epicsParamName;
}

std::string ICrateCommand::getEpicsRecordName() const
{
    return plan.epicsRecordName;
}

std::string ICrateCommand::getEpicsDesc() const
{
    return plan.epicsDesc;
}

std::string ICrateCommand::getPlace() const
{
    return "crate command '" + plan.command + "'";
}

const std::string &ICrateCommand::getOnState() const
{
    return plan.command;
}

const std::string &ICrateCommand::getOffState() const
{
    return idleState;
}

CrateCommands discoverCrateCommands(const CrateHandle &handle)
{
    CrateCommands commands;
    std::vector<std::string> listed;
    commands.result = getExecCommList(handle, listed);
    printMessage("GetExecCommList",
                 wrapperResultText("CAENHV_GetExecCommList: ", handle, commands.result));
    if (commands.result != 0) {
        return commands;
    }
    for (const std::string &name : knownCrateCommands()) {
        if (std::find(listed.begin(), listed.end(), name) != listed.end()) {
            commands.known.push_back(ICrateCommand::create(handle, *crateCommandPlan(name)));
        }
    }
    for (const std::string &name : listed) {
        const bool known = std::find(knownCrateCommands().begin(), knownCrateCommands().end(),
                                     name) != knownCrateCommands().end();
        if (!known && std::find(commands.others.begin(), commands.others.end(), name) ==
                          commands.others.end()) {
            commands.others.push_back(name);
        }
    }
    return commands;
}
