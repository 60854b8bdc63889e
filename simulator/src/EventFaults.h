// The faults of a crate's event stream (hvsim::EventFault) acting on the
// frames it sends.
#ifndef HVSIM_EVENTFAULTS_H
#define HVSIM_EVENTFAULTS_H

#include <vector>

#include "EventItems.h"
#include "EventWire.h"
#include "hvsim/Simulator.h"

namespace hvsim::detail {

struct FaultedFrame {
    bool dropped = false;   // not sent at all
    bool broken = false;    // sent broken on the wire
};

// With the mutex held: applies the crate's active event faults to the
// events of the frame about to be sent, counting their times down.  A drop
// acts alone; every other active fault adds its events (near `first`, a
// subscribed item, where it has one).
FaultedFrame applyEventFaults(std::vector<EventFault> &faults, std::vector<WireEvent> &events,
                              int handle, const ItemKey *first);

}  // namespace hvsim::detail

#endif  // HVSIM_EVENTFAULTS_H
