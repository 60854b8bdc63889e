// portCallbackThreads.cpp - asyn's per-port callback threads ended.
// The database's headers without the untyped record support table.
#define USE_TYPED_RSET

#include "portCallbackThreads.h"

#include <cstring>

#include <dbAccessDefs.h>
#include <epicsThread.h>
#include <iocInit.h>

namespace cratefuzz {

namespace {

// asyn R4-39 names the thread of asynPortDriver's callbackThread so.
const char portCallbackThreadName[] = "asynPortDriverCallback";

// epicsThreadMap gives its routine no argument of ours.
int portCallbackThreads = 0;

void countPortCallbackThread(epicsThreadId thread)
{
    char name[64] = "";
    epicsThreadGetName(thread, name, sizeof name);
    if (std::strcmp(name, portCallbackThreadName) == 0) {
        ++portCallbackThreads;
    }
}

}  // namespace

bool waitForPortCallbackThreads(double timeoutSeconds)
{
    constexpr double pollSeconds = 0.001;
    for (double waited = 0;; waited += pollSeconds) {
        portCallbackThreads = 0;
        epicsThreadMap(countPortCallbackThread);
        if (portCallbackThreads == 0) {
            return true;
        }
        if (waited >= timeoutSeconds) {
            return false;
        }
        epicsThreadSleep(pollSeconds);
    }
}

bool releasePortCallbackThreads(double timeoutSeconds)
{
    if (getIocState() != iocVoid) {
        return waitForPortCallbackThreads(timeoutSeconds);
    }
    interruptAccept = 1;
    const bool ended = waitForPortCallbackThreads(timeoutSeconds);
    interruptAccept = 0;
    return ended;
}

}  // namespace cratefuzz
