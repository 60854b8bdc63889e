// morvaneScreensMain.cpp - morvaneScreens: the operator screens of a crate
// from the crate information file its configuration wrote, without an IOC.
//
//   morvaneScreens <crateInfoFile> <prefix> <port> <directory> [<health PV> ...]
//
// writes <port>_crate.bob and <port>_slotNN.bob into the directory, the same
// files a port writes for the same crate and prefix.  Exit status 0 when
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

const char usage[] =
    "usage: morvaneScreens <crateInfoFile> <prefix> <port> <directory> [<health PV> ...]";

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 5) {
        printConsoleError(usage);
        return 2;
    }
    const std::string infoFile = argv[1];
    const std::string prefix = argv[2];
    const std::string port = argv[3];
    const std::string directory = argv[4];
    const std::vector<std::string> healthPvs(argv + 5, argv + argc);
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
