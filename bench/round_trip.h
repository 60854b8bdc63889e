// round_trip.h - the time the simulator waits before it answers each
// wrapper call, standing in for the network round trip to a crate.
#ifndef MORVANE_BENCH_ROUND_TRIP_H
#define MORVANE_BENCH_ROUND_TRIP_H

namespace bench {

// False when the simulator answers at once whatever is asked.
bool roundTripAvailable();
void setRoundTrip(long microseconds);

}  // namespace bench

#endif  // MORVANE_BENCH_ROUND_TRIP_H
