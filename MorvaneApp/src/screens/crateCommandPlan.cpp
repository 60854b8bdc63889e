// crateCommandPlan.cpp - the crate commands that get records.
#include "crateCommandPlan.h"

namespace {

CrateCommandPlan plan(const std::string &command, const std::string &compact,
                      const std::string &what, const std::string &label,
                      const std::string &confirmation)
{
    return {command, "CMD_" + compact, "CMD:" + compact, "'" + command + ": " + what + "'",
            label,   confirmation};
}

}  // namespace

const std::vector<std::string> &knownCrateCommands()
{
    static const std::vector<std::string> names = {"Kill", "ClearAlarm"};
    return names;
}

std::optional<CrateCommandPlan> crateCommandPlan(const std::string &command)
{
    if (command == "Kill") {
        return plan(command, "KILL", "every channel off", "Kill all channels",
                    "Kill: switch every channel of the crate off at once?");
    }
    if (command == "ClearAlarm") {
        return plan(command, "CLEARALARM", "clear latched trips", "Clear alarms",
                    "ClearAlarm: clear the latched trips of every channel?");
    }
    return std::nullopt;
}
