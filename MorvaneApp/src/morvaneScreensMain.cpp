// morvaneScreensMain.cpp - morvaneScreens: the operator screens of a crate
// from the crate information file its configuration wrote, without an IOC.
//
//   morvaneScreens [--summaries] [--channel-names] [--read-only]
//                  [--crate-commands=Kill,ClearAlarm]
//                  <crateInfoFile> <prefix> <port> <directory> [<health PV> ...]
//
// writes <port>_crate.bob and <port>_slotNN.bob into the directory, the same
// files a port writes for the same crate and prefix.  The options say what
// the file cannot: --summaries, the port polls its crate and loads the
// status summaries; --channel-names, the port was configured with
// MorvaneSetChannelNames(1) and its channels have their names' records;
// --read-only, the port is read-only (screens without controls);
// --crate-commands, the crate commands the port gave records (those its
// console line names).  Exit status 0 when
// every file was written, 1 on bad input or a failed write, 2 on a bad
// command line.
#include <exception>
#include <string>
#include <vector>

#include "configurationChecks.h"
#include "console.h"
#include "crateLayoutFile.h"
#include "crateScreens.h"
#include "screenOptions.h"

namespace {

std::string usage()
{
    return "usage: morvaneScreens " + screenOptionsUsage() +
           " <crateInfoFile> <prefix> <port> <directory> [<health PV> ...]";
}

}  // namespace

int main(int argc, char *argv[])
{
    // The options come first; "--" ends them.
    ScreenOptions options;
    int first = 1;
    for (; first < argc && std::string(argv[first]).rfind("--", 0) == 0; ++first) {
        const std::string argument = argv[first];
        if (argument == "--") {
            ++first;
            break;
        }
        if (!takeScreenOption(argument, options)) {
            printConsoleError("morvaneScreens: unknown option '" + argument + "'; " + usage());
            return 2;
        }
    }
    if (argc - first < 4) {
        printConsoleError(usage());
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
        const CrateLayout crate = readCrateInfoFile(infoFile);
        const std::string problem =
            writeCrateScreens(crate, prefix, port, directory, healthPvs, options);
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
