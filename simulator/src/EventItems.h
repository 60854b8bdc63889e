// The items a session has subscribed for events, and what the crate last
// sent of each.
#ifndef HVSIM_EVENTITEMS_H
#define HVSIM_EVENTITEMS_H

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "Clock.h"
#include "EventWire.h"
#include "hvsim/Simulator.h"

namespace hvsim::detail {

// board -1: a system property; channel -1: a board parameter.
struct ItemKey {
    int board = -1, channel = -1;
    std::string name;  // as the subscription named it
    bool operator<(const ItemKey &other) const
    {
        return std::tie(board, channel, name) < std::tie(other.board, other.channel, other.name);
    }
};

struct Subscribed {
    unsigned ordinal = 0;  // in the order subscribed: spreads the measurements
    // The true value last sent (or taken when the connection began); none
    // while the item is missing (a board replaced without it).
    std::optional<EventValue> sent;
    Clock::Time nextMeasurement{0};  // noisy monitored items only
};

using Subscriptions = std::map<ItemKey, Subscribed>;

// A subscribed item as it is now: its value as an event carries it, and
// its parameter (null for a system property).
struct ItemNow {
    EventValue value;
    const Parameter *parameter = nullptr;
};

// The item of the crate that the key names, if it has it and it can be
// read.
std::optional<ItemNow> itemNow(CrateDescription &crate, const ItemKey &key);

// The code of one name in listOfResultCodes: 0 subscribed (or unsubscribed),
// else one of these.  They are not CAENHVRESULT values.
constexpr char codeNoSuchItem = 1;
constexpr char codeWriteOnly = 2;      // nothing to send
constexpr char codeNotSubscribed = 3;  // an unsubscription of an item not subscribed
char subscriptionCode(CrateDescription &crate, const ItemKey &key);

}  // namespace hvsim::detail

#endif  // HVSIM_EVENTITEMS_H
