// morvaneIocMain.cpp - the stand-in IOC: "morvaneIoc [SCRIPT]" runs the
// start-up script, then commands from standard input until end of input or
// exit (with the "epics> " prompt on a terminal).  Besides the commands of
// the IOC and its support it has the simulator's (simulatorCommands.h).
#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "iocsh.h"
#include "iocshStandin.h"
#include "registerSupport.h"
#include "simulatorCommands.h"

int main(int argc, char *argv[])
{
    if (argc > 2) {
        std::fprintf(stderr, "Usage: %s [start-up script]\n", argv[0]);
        return 2;
    }
    registerSupport();
    registerSimulatorCommands();
    int status = 0;
    if (argc == 2) {
        const bool readable = access(argv[1], R_OK) == 0;
        iocsh(argv[1]);  // says so itself when it cannot read the script
        if (!readable) {
            status = 1;
        }
        if (iocshStandin::exitRequested()) {
            return status;
        }
    }
    iocshStandin::runInteractive(std::cin, isatty(STDIN_FILENO) != 0);
    std::fflush(stdout);
    return status;
}
