// portCallbackThreads.h - the thread that asyn's asynPortDriver starts
// with each port: it polls every millisecond until interruptAccept is set,
// which iocRun does, then calls the port's callbacks once and ends.  A port
// made where no IOC runs keeps its thread polling until one does.
#ifndef MORVANE_FUZZ_PORT_CALLBACK_THREADS_H
#define MORVANE_FUZZ_PORT_CALLBACK_THREADS_H

namespace cratefuzz {

// Waits until no port callback thread is left, for at most timeoutSeconds;
// false if some are still there.
bool waitForPortCallbackThreads(double timeoutSeconds);

// Ends the port callback threads where no IOC runs, without the half
// second of sleep that every iocBuild costs: sets interruptAccept as iocRun
// does until they have ended, then takes it back as iocPause does.  False
// if some did not end within timeoutSeconds.
bool releasePortCallbackThreads(double timeoutSeconds);

}  // namespace cratefuzz

#endif  // MORVANE_FUZZ_PORT_CALLBACK_THREADS_H
