// crateCommandPlan.h - the crate commands a port gives records (Kill and
// ClearAlarm, where the crate lists them) and their names, so that the port
// that makes the records and the screens that offer them agree.  Any other
// command a crate lists gets no record: a crate's texts never become record
// names.
#ifndef MORVANE_CRATE_COMMAND_PLAN_H
#define MORVANE_CRATE_COMMAND_PLAN_H

#include <optional>
#include <string>
#include <vector>

struct CrateCommandPlan {
    std::string command;          // the crate's name: "Kill"
    std::string epicsParamName;   // "CMD_KILL"
    std::string epicsRecordName;  // "CMD:KILL"; the bo record adds ":St"
    std::string epicsDesc;        // "'Kill: every channel off'"
    std::string label;            // the screen button's text: "Kill all channels"
    // What the button asks before it runs the command.
    std::string confirmation;
};

// The plan of a command the port knows, by its exact name; nullopt for any
// other text.
std::optional<CrateCommandPlan> crateCommandPlan(const std::string &command);

// The names the port knows, in the order their records are made.
const std::vector<std::string> &knownCrateCommands();

#endif  // MORVANE_CRATE_COMMAND_PLAN_H
