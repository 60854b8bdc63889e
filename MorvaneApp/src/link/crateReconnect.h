// crateReconnect.h - a new session with a crate whose session was lost.
//
// The old handle is released (logged out) on the first try of a
// cut; each try logs in and reads the crate map.  Only a crate that holds
// the same boards in the same slots (model, serial number, firmware and
// number of channels alike) takes the new session: the model's handle is
// then renewed.  A crate that holds other boards gets nothing, not even a
// read of a value, and its new session is released again.
#ifndef MORVANE_CRATE_RECONNECT_H
#define MORVANE_CRATE_RECONNECT_H

#include <cstdint>
#include <functional>
#include <string>

#include "crate.h"
#include "crateSession.h"
#include "linkWatch.h"

// withPortLock runs what it is given with the port's lock held: the handle
// is renewed under it.
Reconnection reconnectCrate(const ICrate &crate, const CrateLogin &login, bool firstTry,
                            const std::function<void(const std::function<void()> &)> &withPortLock);

// How the boards of a crate map differ from the model's; empty when alike.
std::string boardChanges(const ICrate &crate, const std::vector<BoardDescription> &mapped);

#endif  // MORVANE_CRATE_RECONNECT_H
