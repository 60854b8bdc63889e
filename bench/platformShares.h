// platformShares.h - the time that asyn and base's dbLoadRecords take of
// the library's start-up: asyn's port construction (the asynPortDriver
// constructor that Morvane's runs first) and its createParam.  A program
// with these figures links with -Wl,--wrap for the three functions (see the
// Makefile), so that every call the library makes of them passes through a
// timer here.
#ifndef MORVANE_BENCH_PLATFORM_SHARES_H
#define MORVANE_BENCH_PLATFORM_SHARES_H

#include <cstddef>

namespace bench {

struct PlatformShares {
    double portSeconds = 0;
    std::size_t ports = 0;
    double createParamSeconds = 0;
    std::size_t createParamCalls = 0;
    double loaderSeconds = 0;
    std::size_t loaderCalls = 0;
};

// Totals since the program started.
PlatformShares platformShares();

// What was spent between two readings.
PlatformShares operator-(const PlatformShares &later, const PlatformShares &earlier);

}  // namespace bench

#endif  // MORVANE_BENCH_PLATFORM_SHARES_H
