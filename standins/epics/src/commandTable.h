// commandTable.h - the shell's registered commands.  The shell's own
// commands (epicsEnvSet, cd, help, dbLoadRecords, ...) are there from the
// first use, as iocsh registers its common commands before it runs.
#ifndef EPICSSTANDIN_COMMANDTABLE_H
#define EPICSSTANDIN_COMMANDTABLE_H

#include <string>
#include <vector>

#include "iocsh.h"

namespace epicsStandin {

struct Command {
    const iocshFuncDef *definition;
    iocshCallFunc function;
};

// Adds a command, replacing one of the same name (as iocshRegister does).
void addCommand(const iocshFuncDef *definition, iocshCallFunc function);
const Command *findCommand(const std::string &name);
std::vector<std::string> commandNames();  // sorted

// Defined with the commands themselves; called once when the table is made.
void addBuiltinCommands();
void addDatabaseCommands();

}  // namespace epicsStandin

#endif
