// pollCallBound.h - the wrapper calls one poll cycle of a crate needs at
// the fewest.
#ifndef MORVANE_BENCH_POLL_CALL_BOUND_H
#define MORVANE_BENCH_POLL_CALL_BOUND_H

#include <cstddef>

#include "hvsim/Simulator.h"

namespace bench {

// One call per readable channel parameter name of each board (of the kinds
// the library serves), per readable board parameter name over all slots and
// per readable system property.
std::size_t pollCallBound(const hvsim::CrateDescription &crate);

}  // namespace bench

#endif  // MORVANE_BENCH_POLL_CALL_BOUND_H
