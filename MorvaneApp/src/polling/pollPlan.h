// pollPlan.h - what one port polls: every readable item of its crate that
// has an asyn parameter, the board and channel parameters in the list reads
// of listReadPlan.h, each system property on its own.
#ifndef MORVANE_POLL_PLAN_H
#define MORVANE_POLL_PLAN_H

#include <functional>
#include <set>
#include <vector>

#include <asynPortDriver.h>

#include "crate.h"
#include "listReadPlan.h"
#include "polledValues.h"

// A board or channel parameter of the lists: its parameter, and the kind
// its 32-bit list value is stored as (float64, uint32Digital or int32).
struct PolledItem {
    int index;
    PolledValues::Kind kind;
};

class PollPlan {
public:
    // parameterOf(object): the asyn parameter index of a model object of
    // the crate, or -1 for one without a parameter.
    using ParameterOf = std::function<int(const void *object)>;

    PollPlan() = default;
    PollPlan(const ICrate &crate, const ParameterOf &parameterOf);

    bool polls(int index) const;
    // Every polled item entered in values, of its kind.
    void addTo(PolledValues &values) const;

private:
    friend class Poller;

    struct Property {
        int index;
        PolledValues::Kind kind;
        // One wrapper call, its value stored in values; throws
        // std::runtime_error when the crate refuses it.
        std::function<void(PolledValues &values)> read;
    };

    ListReadPlan<PolledItem> lists;
    std::vector<Property> systemProperties;
    std::set<int> indices;
};

#endif  // MORVANE_POLL_PLAN_H
