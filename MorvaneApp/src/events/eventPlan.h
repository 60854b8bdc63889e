// eventPlan.h - what one port subscribes in event mode and how it finds the
// item of an event: every readable channel parameter of every channel, every
// readable board parameter of every board and the readable system
// properties that have an asyn parameter, one subscription call per
// channel, per board and for the system.
#ifndef MORVANE_EVENT_PLAN_H
#define MORVANE_EVENT_PLAN_H

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "crate.h"
#include "eventCalls.h"
#include "polledValues.h"

// An item events feed: its parameter and the kind its value is stored as.
struct EventItem {
    int index;
    PolledValues::Kind kind;
};

class EventPlan {
public:
    // parameterOf(object): the asyn parameter index of a model object of
    // the crate, or -1 for one without a parameter.
    using ParameterOf = std::function<int(const void *object)>;

    // The names of one subscription call and their items, in its order.
    struct Subscription {
        SubscriptionTarget target;
        std::vector<std::string> names;
        std::vector<int> indices;
    };

    EventPlan() = default;
    EventPlan(const ICrate &crate, const ParameterOf &parameterOf);

    const std::vector<Subscription> &subscriptions() const { return subscriptions_; }
    // The item of an event: board -1 for a system property, channel -1 for
    // a board parameter; null for one the port does not know.
    const EventItem *find(int board, int channel, const std::string &item) const;
    size_t items() const { return items_; }

private:
    void add(const SubscriptionTarget &target, int board, int channel, const std::string &name,
             EventItem item);

    std::vector<Subscription> subscriptions_;
    // By (board, channel), the items of that place by name.
    std::map<std::pair<int, int>, std::map<std::string, EventItem, std::less<>>> places_;
    size_t items_ = 0;
};

#endif  // MORVANE_EVENT_PLAN_H
