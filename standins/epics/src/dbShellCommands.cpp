// dbShellCommands.cpp - the shell commands of the record database:
// dbLoadRecords and dbl.
#include <cstdio>
#include <cstring>

#include "commandTable.h"
#include "dbAccess.h"
#include "dbStandin.h"

namespace epicsStandin {
namespace {

const iocshArg loadFileArg = {"file name", iocshArgString};
const iocshArg loadMacrosArg = {"substitutions", iocshArgString};
const iocshArg *const loadArgs[] = {&loadFileArg, &loadMacrosArg};
const iocshFuncDef loadDef = {"dbLoadRecords", 2, loadArgs, "Loads the records of a file.\n"};
void loadCall(const iocshArgBuf *args)
{
    dbLoadRecords(args[0].sval, args[1].sval);
}

const iocshArg listTypeArg = {"record type", iocshArgString};
const iocshArg listFieldsArg = {"fields", iocshArgString};
const iocshArg *const listArgs[] = {&listTypeArg, &listFieldsArg};
const iocshFuncDef listDef = {"dbl", 2, listArgs,
                              "Lists the record names, all or those of one type.\n"};
void listCall(const iocshArgBuf *args)
{
    const char *type = args[0].sval;
    const bool all = type == nullptr || *type == '\0' || std::strcmp(type, "*") == 0;
    for (const dbStandin::Record &record : dbStandin::records()) {
        if (all || record.type == type) {
            std::printf("%s\n", record.name.c_str());
        }
    }
}

}  // namespace

void addDatabaseCommands()
{
    addCommand(&loadDef, loadCall);
    addCommand(&listDef, listCall);
}

}  // namespace epicsStandin
