// shellBuiltins.cpp - the shell's own commands: environment, directory,
// help, exit, a pause, and the start-up step that the stand-in accepts.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "commandTable.h"
#include "shellRunner.h"

// POSIX leaves the declaration of environ to the program.
extern char **environ;

namespace epicsStandin {
namespace {

// Used by both epicsEnvSet and epicsEnvShow.
const iocshArg envNameArg = {"name", iocshArgString};
const iocshArg envValueArg = {"value", iocshArgString};
const iocshArg *const envSetArgs[] = {&envNameArg, &envValueArg};
const iocshFuncDef envSetDef = {"epicsEnvSet", 2, envSetArgs, "Sets an environment variable.\n"};
// The null test comes first because an argument left out arrives as a null sval.
void envSetCall(const iocshArgBuf *args)
{
    if (args[0].sval == nullptr || *args[0].sval == '\0') {
        std::fprintf(stderr, "Usage: epicsEnvSet name value\n");
        return;
    }
    // A value left out sets the variable to an empty string instead of removing it; the final 1
    // replaces an existing value.
    setenv(args[0].sval, args[1].sval != nullptr ? args[1].sval : "", 1);
}

const iocshArg *const envShowArgs[] = {&envNameArg};
const iocshFuncDef envShowDef = {"epicsEnvShow", 1, envShowArgs,
                                 "Shows one or every environment variable.\n"};
// With a name it prints that variable alone; with none it walks environ, whose end is marked by a
// null pointer.
void envShowCall(const iocshArgBuf *args)
{
    if (args[0].sval != nullptr) {
        const char *value = std::getenv(args[0].sval);
        if (value != nullptr) {
            std::printf("%s=%s\n", args[0].sval, value);
        } else {
            std::printf("%s is not an environment variable.\n", args[0].sval);
        }
        return;
    }
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::printf("%s\n", *entry);
    }
}

const iocshArg cdArg = {"directory name", iocshArgString};
const iocshArg *const cdArgs[] = {&cdArg};
const iocshFuncDef cdDef = {"cd", 1, cdArgs, "Changes the working directory.\n"};
// The change applies to the whole process, so relative paths in later "< file" lines start from
// the new directory.
void cdCall(const iocshArgBuf *args)
{
    if (args[0].sval == nullptr) {
        std::fprintf(stderr, "Usage: cd directory\n");
        return;
    }
    if (chdir(args[0].sval) != 0) {
        std::fprintf(stderr, "cd: can't change to %s: %s\n", args[0].sval, std::strerror(errno));
    }
}

const iocshFuncDef pwdDef = {"pwd", 0, nullptr, "Prints the working directory.\n"};
void pwdCall(const iocshArgBuf *)
{
    // When the path and its terminating null do not fit, getcwd returns null and nothing is
    // printed.
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) {
        std::printf("%s\n", buffer);
    }
}

const iocshFuncDef exitDef = {"exit", 0, nullptr, "Ends the shell.\n"};
// Only raises a flag and returns. The loop in runLines sees it before reading its next line, so
// nested scripts unwind normally instead of the process ending here.
void exitCall(const iocshArgBuf *)
{
    requestExit();
}

// Both string kinds leave the switch for the final return, so a persistent string is shown as a
// plain "string".
const char *argumentTypeName(iocshArgType type)
{
    switch (type) {
    case iocshArgInt:
        return "integer";
    case iocshArgDouble:
        return "double";
    case iocshArgPdbbase:
        return "pdbbase";
    case iocshArgArgv:
        return "argv";
    case iocshArgString:
    case iocshArgPersistentString:
        break;
    }
    return "string";
}

// Being of type iocshArgArgv, this one argument receives the whole line, so help can take any
// number of command names.
const iocshArg helpArg = {"[command ...]", iocshArgArgv};
const iocshArg *const helpArgs[] = {&helpArg};
const iocshFuncDef helpDef = {"help", 1, helpArgs,
                              "Lists the commands, or shows one's arguments.\n"};
void helpCall(const iocshArgBuf *args)
{
    // ac counts the command's own name: bare "help" gives 1 and lists everything, "help cd pwd"
    // gives 3 and describes two commands.
    if (args[0].aval.ac <= 1) {
        std::printf("Type 'help <command>' to see the arguments of <command>.\n");
        for (const std::string &name : commandNames()) {
            std::printf("%s\n", name.c_str());
        }
        return;
    }
    // Starts at 1 to skip the word "help" itself. An unknown name is reported and the names after
    // it are still handled.
    for (int i = 1; i < args[0].aval.ac; ++i) {
        const Command *command = findCommand(args[0].aval.av[i]);
        if (command == nullptr) {
            std::printf("Command %s not found.\n", args[0].aval.av[i]);
            continue;
        }
        const iocshFuncDef &definition = *command->definition;
        std::printf("%s", definition.name);
        // Builds the argument summary on one line, for example: epicsEnvSet 'name' (string)
        // 'value' (string).
        for (int a = 0; a < definition.nargs; ++a) {
            std::printf(" '%s' (%s)", definition.arg[a]->name,
                        argumentTypeName(definition.arg[a]->type));
        }
        std::printf("\n");
        if (definition.usage != nullptr) {
            std::printf("%s", definition.usage);
        }
    }
}

const iocshArg dbdFileArg = {"file name", iocshArgString};
const iocshArg dbdPathArg = {"path", iocshArgString};
const iocshArg dbdMacrosArg = {"substitutions", iocshArgString};
const iocshArg *const dbdArgs[] = {&dbdFileArg, &dbdPathArg, &dbdMacrosArg};
const iocshFuncDef dbLoadDatabaseDef = {
    "dbLoadDatabase", 3, dbdArgs,
    "Accepted and ignored: the stand-in needs no database definitions.\n"};
// Does nothing, so a start-up script with this line carries on. All three arguments are strings,
// which may be left out and cannot fail conversion.
void dbLoadDatabaseCall(const iocshArgBuf *) {}

const iocshArg sleepArg = {"seconds", iocshArgDouble};
const iocshArg *const sleepArgs[] = {&sleepArg};
const iocshFuncDef sleepDef = {"epicsThreadSleep", 1, sleepArgs,
                               "Pauses the shell; the scans go on meanwhile.\n"};
void sleepCall(const iocshArgBuf *args)
{
    // A missing argument arrives as 0 and a negative one fails the test too, so neither pauses.
    // Fractions count: 0.5 sleeps half a second. Only the calling thread sleeps.
    if (args[0].dval > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(args[0].dval));
    }
}

}  // namespace

// The definitions and their argument tables are constants at namespace scope, so the addresses
// passed here stay valid while commands run.
void addBuiltinCommands()
{
    addCommand(&envSetDef, envSetCall);
    addCommand(&envShowDef, envShowCall);
    addCommand(&cdDef, cdCall);
    addCommand(&pwdDef, pwdCall);
    addCommand(&exitDef, exitCall);
    addCommand(&helpDef, helpCall);
    addCommand(&dbLoadDatabaseDef, dbLoadDatabaseCall);
    addCommand(&sleepDef, sleepCall);
}

}  // namespace epicsStandin
