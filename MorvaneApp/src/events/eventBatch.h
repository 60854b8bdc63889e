// eventBatch.h - a batch of the crate's events stored in a port's table of
// values (polledValues.h), the same table and the same delivery as poll
// mode's: the caller delivers once per batch.
//
// A parameter event finds its item by board, channel and item name, and its
// value is read by the item's kind: FloatValue for numeric items, IntValue
// for on/off, status and binary items and integer system properties, the
// text for string properties.  A value of a batch that began before the last
// write of its item (writeGenerations.h) is older than that write and is not
// stored.  An event for an item the port does not know, a garbled one and a
// transfer-mode event are skipped and counted; an alarm's text goes to
// alarmText.
#ifndef MORVANE_EVENT_BATCH_H
#define MORVANE_EVENT_BATCH_H

#include <functional>
#include <string>
#include <vector>

#include "eventCalls.h"
#include "eventPlan.h"
#include "polledValues.h"
#include "writeGenerations.h"

struct BatchCounts {
    int events = 0;
    int stored = 0;
    int older = 0;
    int keepalives = 0;
    int alarms = 0;
    int skipped = 0;
};

struct BatchTarget {
    const EventPlan &plan;
    PolledValues &values;
    const WriteGenerations &writes;
    // A channel renamed at the crate; false when the port keeps no names
    // (the event is then skipped).
    std::function<bool(int board, int channel, const std::string &name)> channelName;
    std::function<void(const std::string &text)> alarmText;
};

// With the port locked.  start: the generation at which the batch began.
BatchCounts storeBatch(const std::vector<CrateEvent> &events, const BatchTarget &target,
                       WriteGenerations::Generation start);

#endif  // MORVANE_EVENT_BATCH_H
