// morvaneScreensMain.cpp - morvaneScreens: the operator screens of a crate
// from the crate information file its configuration wrote, without an IOC.
//
//   morvaneScreens [--channel-names] <crateInfoFile> <prefix> <port> <directory>
//                  [<health PV> ...]
//
// writes <port>_crate.bob and <port>_slotNN.bob into the directory, the same
// files a port writes for the same crate and prefix.  The options say what
// the crate information file cannot: --channel-names, the port was
// configured with MorvaneSetChannelNames(1) and its channels have their
// names' records.  Exit status 0 when
// every file was written, 1 on bad input or a failed write, 2 on a bad
// command line.
#include <exception>
#include <string>
#include <vector>

#include "configurationChecks.h"
#include "console.h"
#include "crateLayoutFile.h"
#include "crateScreens.h"

namespace {

const char usage[] = "usage: morvaneScreens [--channel-names] <crateInfoFile> <prefix> <port> "
                     "<directory> [<health PV> ...]";

}  // namespace

int main(int argc, char *argv[])
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool channelNames = false;
    while (!arguments.empty() && arguments.front().rfind("--", 0) == 0) {
        if (arguments.front() != "--channel-names") {
            printConsoleError("morvaneScreens: unknown option '" + arguments.front() + "'; " +
                              usage);
            return 2;
        }
        channelNames = true;
        arguments.erase(arguments.begin());
    }
    if (arguments.size() < 4) {
        printConsoleError(usage);
        return 2;
    }
    const std::string infoFile = arguments[0];
    const std::string prefix = arguments[1];
    const std::string port = arguments[2];
    const std::string directory = arguments[3];
    const std::vector<std::string> healthPvs(arguments.begin() + 4, arguments.end());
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
        crate.channelNames = channelNames;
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
