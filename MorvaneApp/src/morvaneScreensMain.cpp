// morvaneScreensMain.cpp - morvaneScreens: the operator screens of a crate
// from the crate information file its configuration wrote, without an IOC.
//
//   morvaneScreens [--read-only] [--crate-commands=Kill,ClearAlarm]
//                  <crateInfoFile> <prefix> <port> <directory> [<health PV> ...]
//
// writes <port>_crate.bob and <port>_slotNN.bob into the directory, the same
// files a port writes for the same crate and prefix.  The options say what
// the crate information file cannot: that the port was read-only (screens
// without controls), and which crate commands it gave records.  Exit status
// 0 when every file was written, 1 on bad input or a failed write, 2 on a
// bad command line.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "configurationChecks.h"
#include "console.h"
#include "crateCommandPlan.h"
#include "crateLayoutFile.h"
#include "crateScreens.h"

namespace {

const char usage[] = "usage: morvaneScreens [--read-only] [--crate-commands=Kill,ClearAlarm] "
                     "<crateInfoFile> <prefix> <port> <directory> [<health PV> ...]";

// What the options say of the port.
struct PortOptions {
    bool readOnly = false;
    std::vector<std::string> commands;
};

// The names of --crate-commands=A,B; false, after its line, for a name
// that gets no record.
bool parseCrateCommands(const std::string &list, std::vector<std::string> &commands)
{
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, end - start);
        if (!crateCommandPlan(name)) {
            printConsoleError("morvaneScreens: --crate-commands: '" + name +
                              "' gets no record (only Kill and ClearAlarm do)");
            return false;
        }
        commands.push_back(name);
        start = end + 1;
    }
    return true;
}

// The options before the arguments; the index of the first argument, or 0
// after a line for a bad option.
int parseOptions(int argc, char *argv[], PortOptions &options)
{
    static const std::string commandsOption = "--crate-commands=";
    int next = 1;
    for (; next < argc && std::string(argv[next]).rfind("--", 0) == 0; ++next) {
        const std::string option = argv[next];
        if (option == "--read-only") {
            options.readOnly = true;
        } else if (option.rfind(commandsOption, 0) == 0) {
            if (!parseCrateCommands(option.substr(commandsOption.size()), options.commands)) {
                return 0;
            }
        } else {
            printConsoleError("morvaneScreens: unknown option '" + option + "'; " + usage);
            return 0;
        }
    }
    return next;
}

}  // namespace

int main(int argc, char *argv[])
{
    PortOptions options;
    const int first = parseOptions(argc, argv, options);
    if (first == 0) {
        return 2;
    }
    if (argc - first < 4) {
        printConsoleError(usage);
        return 2;
    }
    const std::string infoFile = argv[first];
    const std::string prefix = argv[first + 1];
    const std::string port = argv[first + 2];
    const std::string directory = argv[first + 3];
    const std::vector<std::string> healthPvs(argv + first + 4, argv + argc);
    if (prefix.empty()) {
        printConsoleError(
            "morvaneScreens: the prefix is empty: without one a port loads no records");
        return 1;
    }
    // Under a prefix that MorvaneSetEpicsPrefix refuses, no port loads records.
    if (const std::string problem = prefixProblem(prefix); !problem.empty()) {
        printConsoleError("morvaneScreens: prefix '" + prefix + "' refused: " + problem);
        return 1;
    }
    try {
        CrateLayout crate = readCrateInfoFile(infoFile);
        crate.commands = options.commands;
        if (options.readOnly) {
            keepInputsOnly(crate);
        }
        const std::string problem = writeCrateScreens(crate, prefix, port, directory, healthPvs);
        if (!problem.empty()) {
            printConsoleError("morvaneScreens: " + problem);
            return 1;
        }
        printConsole("Wrote the screens of port '" + port + "' (" +
                     std::to_string(crate.boards.size() + 1) + " files) into '" + directory +
                     "'\n");
        return 0;
    } catch (const std::exception &e) {
        printConsoleError("morvaneScreens: '" + infoFile + "': " + e.what());
        return 1;
    }
}
