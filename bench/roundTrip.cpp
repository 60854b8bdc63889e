// roundTrip.cpp - the simulator's answer delay.
#include "roundTrip.h"

#include <sys/prctl.h>

#include <chrono>

#include "hvsim/Simulator.h"

namespace bench {

// The simulator sleeps in the calling thread.  Linux lets a sleep run late
// by the thread's timer slack (50 us by default), which would make every
// round trip half as long again; 1 ns keeps it close to what is asked.
void setRoundTrip(long microseconds)
{
    prctl(PR_SET_TIMERSLACK, microseconds > 0 ? 1UL : 0UL, 0UL, 0UL, 0UL);
    hvsim::setLatency(std::chrono::microseconds(microseconds));
}

}  // namespace bench
