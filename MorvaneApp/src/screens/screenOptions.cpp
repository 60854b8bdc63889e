// screenOptions.cpp - morvaneScreens's options.
#include "screenOptions.h"

#include <algorithm>

#include "crateCommandPlan.h"

namespace {

const std::string commandsOption = "--crate-commands=";

// The names of a comma-separated list, each one the port gives a record.
bool takeCrateCommands(const std::string &list, std::vector<std::string> &commands)
{
    std::vector<std::string> names;
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        names.push_back(list.substr(start, end - start));
        if (!crateCommandPlan(names.back())) {
            return false;
        }
        start = end + 1;
    }
    commands = names;
    return true;
}

}  // namespace

bool takeScreenOption(const std::string &argument, ScreenOptions &options)
{
    if (argument == "--summaries") {
        options.summaries = true;
        return true;
    }
    if (argument == "--channel-names") {
        options.channelNames = true;
        return true;
    }
    if (argument == "--read-only") {
        options.readOnly = true;
        return true;
    }
    if (argument.rfind(commandsOption, 0) == 0) {
        return takeCrateCommands(argument.substr(commandsOption.size()), options.commands);
    }
    return false;
}

std::string screenOptionsUsage()
{
    return "[--summaries] [--channel-names] [--read-only] [--crate-commands=Kill,ClearAlarm]";
}
