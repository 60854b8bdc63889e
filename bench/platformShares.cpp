// platformShares.cpp - the timers around createParam and dbLoadRecords.
#include "platformShares.h"

#include <chrono>

#include <asynPortDriver.h>

namespace {

using Clock = std::chrono::steady_clock;

bench::PlatformShares totals;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// The linker sends the library's calls here (--wrap); __real_ is the
// platform's function.  The two member functions of asynPortDriver named
// are its constructor without a table size (the base-object one, which a
// derived class calls) and createParam(const char *, asynParamType, int *);
// the object comes first, as the C++ ABI passes it.
extern "C" {
void __real__ZN14asynPortDriverC2EPKciiiiiii(asynPortDriver *port, const char *portName,
                                             int maxAddr, int interfaceMask, int interruptMask,
                                             int asynFlags, int autoConnect, int priority,
                                             int stackSize);
int __real_dbLoadRecords(const char *file, const char *substitutions);
asynStatus __real__ZN14asynPortDriver11createParamEPKc13asynParamTypePi(asynPortDriver *port,
                                                                        const char *name,
                                                                        asynParamType type,
                                                                        int *index);

void __wrap__ZN14asynPortDriverC2EPKciiiiiii(asynPortDriver *port, const char *portName,
                                             int maxAddr, int interfaceMask, int interruptMask,
                                             int asynFlags, int autoConnect, int priority,
                                             int stackSize)
{
    const Clock::time_point start = Clock::now();
    __real__ZN14asynPortDriverC2EPKciiiiiii(port, portName, maxAddr, interfaceMask, interruptMask,
                                            asynFlags, autoConnect, priority, stackSize);
    totals.portSeconds += secondsSince(start);
    ++totals.ports;
}

int __wrap_dbLoadRecords(const char *file, const char *substitutions)
{
    const Clock::time_point start = Clock::now();
    const int status = __real_dbLoadRecords(file, substitutions);
    totals.loaderSeconds += secondsSince(start);
    ++totals.loaderCalls;
    return status;
}

asynStatus __wrap__ZN14asynPortDriver11createParamEPKc13asynParamTypePi(asynPortDriver *port,
                                                                        const char *name,
                                                                        asynParamType type,
                                                                        int *index)
{
    const Clock::time_point start = Clock::now();
    const asynStatus status =
        __real__ZN14asynPortDriver11createParamEPKc13asynParamTypePi(port, name, type, index);
    totals.createParamSeconds += secondsSince(start);
    ++totals.createParamCalls;
    return status;
}
}

namespace bench {

PlatformShares platformShares()
{
    return totals;
}

PlatformShares operator-(const PlatformShares &later, const PlatformShares &earlier)
{
    PlatformShares spent;
    spent.portSeconds = later.portSeconds - earlier.portSeconds;
    spent.ports = later.ports - earlier.ports;
    spent.createParamSeconds = later.createParamSeconds - earlier.createParamSeconds;
    spent.createParamCalls = later.createParamCalls - earlier.createParamCalls;
    spent.loaderSeconds = later.loaderSeconds - earlier.loaderSeconds;
    spent.loaderCalls = later.loaderCalls - earlier.loaderCalls;
    return spent;
}

}  // namespace bench
