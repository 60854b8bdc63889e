// dbShellCommands.cpp - the shell commands of the record database:
// dbLoadRecords, dbl, iocInit, and dbgf, dbpf and dbpr for the records of
// the running IOC, with EPICS's output forms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commandTable.h"
#include "dbAccess.h"
#include "dbStandin.h"
#include "iocInit.h"
#include "runningIoc.h"

namespace epicsStandin {
namespace {

// Describes the database commands to iocsh and pairs them with their handlers. dbl reads the store
// of loaded records, so it works before iocInit, while dbgf, dbpf and dbpr go through the lookups
// of the running IOC, which hold the record's lock during the access. A handler that gets no
// record name prints its usage and touches nothing; a failed lookup is reported on stderr once it
// has returned.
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
    // A missing type, an empty one and "*" mean the same; the null test must come first because
    // the other two read the string.
    const bool all = type == nullptr || *type == '\0' || std::strcmp(type, "*") == 0;
    for (const dbStandin::Record &record : dbStandin::records()) {
        if (all || record.type == type) {
            std::printf("%s\n", record.name.c_str());
        }
    }
}

const iocshFuncDef iocInitDef = {
    "iocInit", 0, nullptr,
    "Makes and binds the records, reads back the outputs, starts the scans.\n"};
void iocInitCall(const iocshArgBuf *)
{
    iocInit();
}

void usage(const char *text)
{
    // Flushing stdout first keeps the usage text behind earlier output when both streams go to the
    // same terminal or log.
    std::fflush(stdout);
    std::fprintf(stderr, "Usage: %s\n", text);
    std::fflush(stderr);
}

const iocshArg pvNameArg = {"record name", iocshArgString};
const iocshArg *const getArgs[] = {&pvNameArg};
const iocshFuncDef getDef = {"dbgf", 1, getArgs, "Prints a field: dbgf REC[.FIELD]\n"};

// What dbgf prints for one field; false when there is none.
bool printField(const char *command, const std::string &pvName)
{
    // The text is made and printed under the record's lock, so a scan cannot change the field
    // halfway. When the lookup fails the lambda does not run, and the error is the sole output.
    const Lookup lookup = withField(
        pvName, [](DbRecord &, Field &field) { std::printf("%s\n", field.dbgfText().c_str()); });
    reportLookupError(command, pvName, lookup);
    return lookup == Lookup::found;
}

void getCall(const iocshArgBuf *args)
{
    if (args[0].sval == nullptr || *args[0].sval == '\0') {
        usage("dbgf \"pv name\"");
        return;
    }
    printField("dbgf", args[0].sval);
}

const iocshArg putValueArg = {"value", iocshArgString};
const iocshArg *const putArgs[] = {&pvNameArg, &putValueArg};
const iocshFuncDef putDef = {
    "dbpf", 2, putArgs,
    "Writes a field and prints it: dbpf REC[.FIELD] VALUE (VAL of a Passive record and\n"
    "PROC process the record)\n"};
void putCall(const iocshArgBuf *args)
{
    // An empty value passes, unlike a missing one, so dbpf REC "" reaches the record as a put of
    // the empty string.
    if (args[0].sval == nullptr || *args[0].sval == '\0' || args[1].sval == nullptr) {
        usage("dbpf \"pv name\", \"value\"");
        return;
    }
    // A refused put has already printed its reason. After a good one the field is looked up and
    // locked afresh, so the line shows what the field holds by then, which processing may have
    // made different from the value given.
    if (putAndReport(args[0].sval, args[1].sval)) {
        printField("dbpf", args[0].sval);
    }
}

// dbpr's layout: "NAME: value" items at tab stops of 20 columns, as many
// as fit in 80 columns.
constexpr std::size_t tabSize = 20;
constexpr std::size_t lineSize = 80;

void printRecord(DbRecord &record, int level)
{
    // Pointers are sorted instead of fields, which leaves the record's own field order alone. They
    // stay usable because the caller holds the record's lock until printing is done.
    std::vector<const Field *> shown;
    for (const Field &field : record.fields()) {
        if (field.level() <= level) {
            shown.push_back(&field);
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const Field *a, const Field *b) { return a->name() < b->name(); });
    std::string line;
    for (const Field *field : shown) {
        std::string item = field->name() + ": " + field->text();
        // Pads to the next tab stop and adds at least one blank: 6 characters grow to 20, and
        // exactly 20 grow to 40, so neighbours do not run together.
        item.append(tabSize - item.size() % tabSize, ' ');
        // Four 20-column items make exactly 80 and still fit. The test for an empty line lets an
        // item wider than 80 columns have a line to itself without printing a blank one before it.
        if (!line.empty() && line.size() + item.size() > lineSize) {
            std::printf("%s\n", line.substr(0, line.find_last_not_of(' ') + 1).c_str());
            line.clear();
        }
        line += item;
    }
    // The loop prints a line when the next item does not fit, so the last line is still pending
    // here.
    if (!line.empty()) {
        std::printf("%s\n", line.substr(0, line.find_last_not_of(' ') + 1).c_str());
    }
}

const iocshArg printLevelArg = {"interest level", iocshArgInt};
const iocshArg *const printArgs[] = {&pvNameArg, &printLevelArg};
const iocshFuncDef printDef = {
    "dbpr", 2, printArgs,
    "Prints a record's fields: dbpr REC [LEVEL] (0: name, value and alarm; 1: all)\n"};
void printCall(const iocshArgBuf *args)
{
    if (args[0].sval == nullptr || *args[0].sval == '\0') {
        usage("dbpr \"record name\", \"interest level\"");
        return;
    }
    const int level = args[1].ival;
    const Lookup lookup =
        withRecord(args[0].sval, [level](DbRecord &record) { printRecord(record, level); });
    reportLookupError("dbpr", args[0].sval, lookup);
}

}  // namespace

void addDatabaseCommands()
{
    // The definitions are handed over by address; they and their argument tables have static
    // storage and so outlive the registration.
    addCommand(&loadDef, loadCall);
    addCommand(&listDef, listCall);
    addCommand(&iocInitDef, iocInitCall);
    addCommand(&getDef, getCall);
    addCommand(&putDef, putCall);
    addCommand(&printDef, printCall);
}

}  // namespace epicsStandin
