#include "EventFaults.h"

#include <algorithm>
#include <utility>

#include "CAENHVWrapper.h"

namespace hvsim {
namespace {

const std::pair<EventFaultKind, const char *> faultNames[] = {
    {EventFaultKind::drop, "drop"},       {EventFaultKind::unknownItem, "unknownItem"},
    {EventFaultKind::badIndex, "badIndex"}, {EventFaultKind::malformed, "malformed"},
    {EventFaultKind::trMode, "trMode"},   {EventFaultKind::alarm, "alarm"},
    {EventFaultKind::badFrame, "badFrame"}};

}  // namespace

std::optional<EventFaultKind> eventFaultKind(const std::string &name)
{
    for (const auto &[kind, text] : faultNames) {
        if (name == text) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string eventFaultName(EventFaultKind kind)
{
    for (const auto &[known, text] : faultNames) {
        if (known == kind) {
            return text;
        }
    }
    return "unknown";
}

namespace detail {
namespace {

// Indexes no crate of the simulator's has in practice.
constexpr int absentBoard = 99;
constexpr int absentChannel = 999;

bool active(const EventFault &fault)
{
    return !fault.times || *fault.times > 0;
}

void countDown(EventFault &fault)
{
    if (fault.times) {
        --*fault.times;
    }
}

WireEvent event(int type, int handle, int board, int channel, const std::string &item)
{
    WireEvent e;
    e.type = type;
    e.handle = handle;
    e.board = board;
    e.channel = channel;
    e.item = item;
    return e;
}

WireEvent withInteger(WireEvent e, int value)
{
    e.value.kind = ValueKind::integer;
    e.value.integer = value;
    return e;
}

WireEvent withText(WireEvent e, const std::string &text)
{
    e.value.kind = ValueKind::text;
    e.value.text = text;
    return e;
}

void addGarbled(const EventFault &fault, std::vector<WireEvent> &events, int handle,
                const ItemKey *first)
{
    const int board = first != nullptr ? first->board : -1;
    const int channel = first != nullptr ? first->channel : -1;
    const std::string item = first != nullptr ? first->name : "VMon";
    switch (fault.kind) {
    case EventFaultKind::unknownItem:
        events.push_back(withInteger(event(PARAMETER, handle, board, channel, "NoSuchItem"), 1));
        break;
    case EventFaultKind::badIndex:
        events.push_back(withInteger(event(PARAMETER, handle, absentBoard, 0, item), 1));
        events.push_back(
            withInteger(event(PARAMETER, handle, std::max(board, 0), absentChannel, item), 1));
        break;
    case EventFaultKind::malformed:
        events.push_back(withInteger(
            event(PARAMETER, handle, board, channel, std::string(maxItemBytes, 'X')), 1));
        events.push_back(withInteger(event(PARAMETER, handle, board, channel, ""), 1));
        events.push_back(
            withText(event(PARAMETER, handle, board, channel, item), std::string(maxTextBytes, 'Y')));
        break;
    case EventFaultKind::trMode:
        events.push_back(withInteger(event(TRMODE, handle, -1, -1, ""), 1));
        break;
    case EventFaultKind::alarm:
        events.push_back(withText(event(ALARM, handle, -1, -1, ""), fault.text));
        break;
    case EventFaultKind::drop:
    case EventFaultKind::badFrame:
        break;
    }
}

}  // namespace

FaultedFrame applyEventFaults(std::vector<EventFault> &faults, std::vector<WireEvent> &events,
                              int handle, const ItemKey *first)
{
    FaultedFrame frame;
    for (EventFault &fault : faults) {
        if (fault.kind == EventFaultKind::drop && active(fault)) {
            countDown(fault);
            frame.dropped = true;
            return frame;
        }
    }
    for (EventFault &fault : faults) {
        if (!active(fault)) {
            continue;
        }
        countDown(fault);
        if (fault.kind == EventFaultKind::badFrame) {
            frame.broken = true;
        } else {
            addGarbled(fault, events, handle, first);
        }
    }
    return frame;
}

}  // namespace detail
}  // namespace hvsim
