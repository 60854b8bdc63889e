// What a crate sends on a session's event connection: the changes of the
// subscribed items since the last batch, measurements of its noisy
// monitored items, and keep-alives when nothing changed.
#ifndef HVSIM_EVENTBATCHES_H
#define HVSIM_EVENTBATCHES_H

#include <string>
#include <vector>

#include "EventLink.h"
#include "SimState.h"

namespace hvsim::detail {

// A crate with measurement noise measures each subscribed monitored item
// (VMon, IMon, a board's Temp: read-only numeric with noise) once in this
// time and sends the measurement, also when the true value stands still.
constexpr Clock::Time measurementInterval = std::chrono::seconds(1);

enum class Compose {
    due,                 // the changes; a keep-alive after the keep-alive time without
    changesOrKeepAlive,  // the changes, else a keep-alive at once
    keepAlive,           // a keep-alive only, the changes waiting
};

// With the mutex held: the frames the session's connection sends now, in
// order, none when nothing is to go out (also when an event fault drops
// it).  What is composed counts as sent.
std::vector<std::string> composeFrames(State &s, Session &session, EventLink &link,
                                       Clock::Time now, Compose what);

// With the mutex held: the item's value now counts as sent, and its first
// measurement is due within the next two intervals (spread by its ordinal).
void takeBaseline(CrateState &crate, const ItemKey &key, Subscribed &item, Clock::Time now);
// The same for every item of the session, its channels brought up to date
// first.
void takeBaselines(State &s, Session &session, Clock::Time now);

}  // namespace hvsim::detail

#endif  // HVSIM_EVENTBATCHES_H
