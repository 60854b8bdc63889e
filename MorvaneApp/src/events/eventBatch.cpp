// eventBatch.cpp - the events of one batch into the port's values.
#include "eventBatch.h"

namespace {

constexpr epicsUInt32 allBits = 0xFFFFFFFF;

// A channel's name arrives as a parameter event of this item, though it is
// no parameter of the channel.
constexpr const char *nameItem = "Name";

void store(const CrateEvent &event, const EventItem &item, PolledValues &values)
{
    switch (item.kind) {
    case PolledValues::Kind::float64:
        values.setFloat64(item.index, static_cast<double>(event.floatValue));
        break;
    case PolledValues::Kind::uint32Digital:
        values.setUInt32(item.index, static_cast<epicsUInt32>(event.intValue), allBits, 0);
        break;
    case PolledValues::Kind::int32:
        values.setInt32(item.index, event.intValue);
        break;
    case PolledValues::Kind::octet:
        values.setOctet(item.index, event.text);
        break;
    case PolledValues::Kind::none:
        return;
    }
    values.setStatus(item.index, asynSuccess);
}

}  // namespace

BatchCounts storeBatch(const std::vector<CrateEvent> &events, const BatchTarget &target,
                       WriteGenerations::Generation start)
{
    BatchCounts counts;
    for (const CrateEvent &event : events) {
        ++counts.events;
        switch (event.type) {
        case CrateEvent::Type::keepalive:
            ++counts.keepalives;
            continue;
        case CrateEvent::Type::alarm:
            ++counts.alarms;
            if (target.alarmText) {
                target.alarmText(event.text);
            }
            continue;
        case CrateEvent::Type::transferMode:
        case CrateEvent::Type::unknown:
            ++counts.skipped;
            continue;
        case CrateEvent::Type::parameter:
            break;
        }
        if (event.itemCut) {
            ++counts.skipped;
            continue;
        }
        const EventItem *item = target.plan.find(event.board, event.channel, event.item);
        if (item == nullptr) {
            const bool named = event.item == nameItem && event.board >= 0 && event.channel >= 0 &&
                               target.channelName &&
                               target.channelName(event.board, event.channel, event.text);
            if (!named) {
                ++counts.skipped;
            }
            continue;
        }
        if (target.writes.writtenSince(item->index, start)) {
            ++counts.older;
            continue;
        }
        store(event, *item, target.values);
        ++counts.stored;
    }
    return counts;
}
