// liveCrate.h - benchmark crates whose readings move: the live model on, and
// every channel ramping.
#ifndef MORVANE_BENCH_LIVE_CRATE_H
#define MORVANE_BENCH_LIVE_CRATE_H

#include <cstddef>
#include <string>

#include "hvsim/Simulator.h"

namespace bench {

// benchCrate(boards, address) with the simulator's live model on.  Its
// channels start settled (on at V0Set, or off), so that nothing moves until
// a setting changes.
hvsim::CrateDescription liveBenchCrate(int boards, const std::string &address = "");

// Sets every channel of served crate `crateIndex` ramping up from 0 V at
// 1 V/s towards 2500 V, set at the crate (not through a port): from then on
// every channel's VMon and IMon change at every read for some 40 minutes.
void rampEveryChannel(std::size_t crateIndex = 0);

}  // namespace bench

#endif  // MORVANE_BENCH_LIVE_CRATE_H
