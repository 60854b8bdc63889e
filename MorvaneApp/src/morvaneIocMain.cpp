// morvaneIocMain.cpp - main program of the example IOC and of the simulation IOC.
//
// Runs the start-up script given as the first argument, then the IOC shell
// on standard input until end of input or "exit".
#include "epicsExit.h"
#include "epicsThread.h"
#include "iocsh.h"

int main(int argc, char *argv[])
{
    if (argc >= 2) {
        iocsh(argv[1]);
        epicsThreadSleep(.2);
    }
    iocsh(nullptr);
    epicsExit(0);
    return 0;
}
