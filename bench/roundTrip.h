// roundTrip.h - the time the simulator waits before it answers each
// wrapper call, in place of the network round trip to a crate.
#ifndef MORVANE_BENCH_ROUND_TRIP_H
#define MORVANE_BENCH_ROUND_TRIP_H

namespace bench {

void setRoundTrip(long microseconds);

}  // namespace bench

#endif  // MORVANE_BENCH_ROUND_TRIP_H
