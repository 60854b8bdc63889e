// commandTable.cpp - registration and lookup of shell commands.
#include "commandTable.h"

#include <map>

namespace epicsStandin {
namespace {

using Table = std::map<std::string, Command>;

Table &rawTable()
{
    static Table *instance = new Table;  // lives as long as the process, like iocsh's table
    return *instance;
}

// The shell's own commands come first, so that a later registration of the
// same name replaces them and not the other way round.
Table &table()
{
    static bool builtinsAdded = false;  // the shell is used from one thread
    if (!builtinsAdded) {
        builtinsAdded = true;
        addBuiltinCommands();
        addDatabaseCommands();
    }
    return rawTable();
}

}  // namespace

void addCommand(const iocshFuncDef *definition, iocshCallFunc function)
{
    if (definition == nullptr || definition->name == nullptr || function == nullptr) {
        return;
    }
    table()[definition->name] = Command{definition, function};
}

const Command *findCommand(const std::string &name)
{
    const Table &commands = table();
    const auto found = commands.find(name);
    return found == commands.end() ? nullptr : &found->second;
}

std::vector<std::string> commandNames()
{
    std::vector<std::string> names;
    for (const auto &entry : table()) {
        names.push_back(entry.first);
    }
    return names;
}

}  // namespace epicsStandin

void iocshRegister(const iocshFuncDef *piocshFuncDef, iocshCallFunc func)
{
    epicsStandin::addCommand(piocshFuncDef, func);
}
