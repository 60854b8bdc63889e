#include "EventBatches.h"

#include <algorithm>
#include <map>

#include "CAENHVWrapper.h"
#include "EventFaults.h"
#include "Lookup.h"
#include "Noise.h"

namespace hvsim::detail {
namespace {

constexpr std::uint8_t statusSync = SYNC;
constexpr std::uint8_t statusNotAvailable = NOTAVAIL;
// Where in the interval an item's measurements fall, in thousandths of it:
// a multiplicative hash of its ordinal, so that items subscribed in a
// regular pattern (VMon and IMon of every channel) still spread evenly.
Clock::Time measurementPhase(unsigned ordinal)
{
    constexpr std::uint64_t golden = 2654435761u;
    const std::uint64_t thousandths = (ordinal * golden) % 1000;
    return measurementInterval * static_cast<std::int64_t>(thousandths) / 1000;
}

// Each subscribed channel of the session runs up to now first.
void bringSubscribedUpToDate(State &s, CrateState &crate, const Subscriptions &items)
{
    std::map<int, std::vector<int>> channels;
    for (const auto &entry : items) {
        if (entry.first.board >= 0 && entry.first.channel >= 0) {
            auto &list = channels[entry.first.board];
            if (list.empty() || list.back() != entry.first.channel) {
                list.push_back(entry.first.channel);
            }
        }
    }
    for (const auto &[slot, list] : channels) {
        bringUpToDate(s, crate, slot, list);
    }
}

WireEvent parameterEvent(int handle, const ItemKey &key, const EventValue &value)
{
    WireEvent event;
    event.type = PARAMETER;
    event.handle = handle;
    event.board = key.board;
    event.channel = key.channel;
    event.item = key.name;
    event.value = value;
    return event;
}

WireEvent keepAliveEvent(int handle)
{
    WireEvent event;
    event.type = KEEPALIVE;
    event.handle = handle;
    return event;
}

// What a noisy item's event carries: a measurement, its true value plus the
// link's own draw.
EventValue measured(State &s, EventLink &link, const ItemNow &now)
{
    EventValue value = now.value;
    if (now.parameter != nullptr && noiseSpan(*now.parameter, s.noiseAmplitude) > 0) {
        value.real = static_cast<float>(reading(link.measurements, s.noiseAmplitude, *now.parameter));
    }
    return value;
}

bool noisy(const State &s, const ItemNow &now)
{
    return now.parameter != nullptr && noiseSpan(*now.parameter, s.noiseAmplitude) > 0;
}

std::vector<WireEvent> changes(State &s, CrateState &crate, Session &session, EventLink &link,
                               Clock::Time now)
{
    bringSubscribedUpToDate(s, crate, session.subscriptions);
    std::vector<WireEvent> events;
    for (auto &[key, item] : session.subscriptions) {
        const std::optional<ItemNow> current = itemNow(crate.description, key);
        if (!current) {
            item.sent.reset();
            continue;
        }
        const bool changed = !item.sent || *item.sent != current->value;
        const bool measure = noisy(s, *current) && now >= item.nextMeasurement;
        if (measure) {
            // The next one in its own part of the second, however far the clock jumped.
            item.nextMeasurement +=
                measurementInterval * ((now - item.nextMeasurement) / measurementInterval + 1);
        }
        if (changed || measure) {
            item.sent = current->value;
            events.push_back(parameterEvent(link.handle, key, measured(s, link, *current)));
        }
    }
    return events;
}

WireBatch statusOf(const CrateDescription &crate)
{
    WireBatch batch;
    batch.system = statusSync;
    for (std::size_t slot = 0; slot < batch.boards.size(); ++slot) {
        const bool present = slot < crate.slots.size() && crate.slots[slot];
        batch.boards[slot] = present ? statusSync : statusNotAvailable;
    }
    return batch;
}

}  // namespace

std::vector<std::string> composeFrames(State &s, Session &session, EventLink &link,
                                       Clock::Time now, Compose what)
{
    CrateState &crate = s.crates[session.crateIndex];
    std::vector<WireEvent> events;
    if (what != Compose::keepAlive) {
        events = changes(s, crate, session, link, now);
        events.insert(events.end(), link.pending.begin(), link.pending.end());
        link.pending.clear();
    }
    if (events.empty()) {
        if (what == Compose::due && now - link.lastTraffic < s.eventKeepAlive) {
            return {};
        }
        events.push_back(keepAliveEvent(link.handle));
    }
    const ItemKey *first =
        session.subscriptions.empty() ? nullptr : &session.subscriptions.begin()->first;
    const FaultedFrame faulted =
        applyEventFaults(crate.description.eventFaults, events, link.handle, first);
    if (faulted.dropped) {
        return {};
    }
    link.lastTraffic = now;
    std::vector<std::string> frames;
    WireBatch batch = statusOf(crate.description);
    for (std::size_t from = 0; from < events.size(); from += maxFrameEvents) {
        const auto begin = events.begin() + static_cast<std::ptrdiff_t>(from);
        const auto end = events.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(events.size(), from + maxFrameEvents));
        batch.events.assign(begin, end);
        frames.push_back(encodeFrame(batch));
    }
    if (faulted.broken) {
        frames.front()[0] = 'X';  // no longer a frame's header
    }
    return frames;
}

void takeBaseline(CrateState &crate, const ItemKey &key, Subscribed &item, Clock::Time now)
{
    const std::optional<ItemNow> current = itemNow(crate.description, key);
    item.sent = current ? std::optional<EventValue>(current->value) : std::nullopt;
    item.nextMeasurement = now + measurementInterval + measurementPhase(item.ordinal);
}

}  // namespace hvsim::detail

namespace hvsim::detail {

void takeBaselines(State &s, Session &session, Clock::Time now)
{
    CrateState &crate = s.crates[session.crateIndex];
    bringSubscribedUpToDate(s, crate, session.subscriptions);
    for (auto &[key, item] : session.subscriptions) {
        takeBaseline(crate, key, item, now);
    }
}

}  // namespace hvsim::detail
