// A crate's reboot: its sessions end, it cannot be reached for a while, and
// then it takes new log-ins.  All with the state's mutex held.
#ifndef HVSIM_REBOOT_H
#define HVSIM_REBOOT_H

#include <cstddef>

#include "SimState.h"

namespace hvsim::detail {

// The crate reboots at `at`: every open session on it is lost with its
// subscriptions and event connection, and it cannot be reached until
// at + lasts.
void reboot(State &s, std::size_t crateIndex, Clock::Time at, Clock::Time lasts);

// Begins the reboots the crate descriptions scheduled whose time has come,
// each at its own time, so that the clock's steps do not shift them.
void beginScheduledReboots(State &s);

// Whether the crate answers now: reachable and not rebooting.
bool answering(const State &s, const CrateState &crate);

}  // namespace hvsim::detail

#endif  // HVSIM_REBOOT_H
