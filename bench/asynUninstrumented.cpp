// asynUninstrumented.cpp - createParam outside callgrind's instrumentation.
#include "asynUninstrumented.h"

#include <asynPortDriver.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

bool skipping = false;

}  // namespace

// asynPortDriver::createParam(const char *, asynParamType, int *): the
// object comes first, as the C++ ABI passes it.
extern "C" {
asynStatus __real__ZN14asynPortDriver11createParamEPKc13asynParamTypePi(asynPortDriver *port,
                                                                        const char *name,
                                                                        asynParamType type,
                                                                        int *index);

asynStatus __wrap__ZN14asynPortDriver11createParamEPKc13asynParamTypePi(asynPortDriver *port,
                                                                        const char *name,
                                                                        asynParamType type,
                                                                        int *index)
{
    if (!skipping) {
        return __real__ZN14asynPortDriver11createParamEPKc13asynParamTypePi(port, name, type,
                                                                            index);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    const asynStatus status =
        __real__ZN14asynPortDriver11createParamEPKc13asynParamTypePi(port, name, type, index);
    CALLGRIND_START_INSTRUMENTATION;
    return status;
}
}

namespace bench {

void skipCreateParamInstrumentation(bool skip)
{
    skipping = skip;
}

}  // namespace bench
