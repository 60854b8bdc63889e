// eventCalls.cpp - subscriptions and event batches.
#include "eventCalls.h"

#include <cstring>

#include <CAENHVWrapper.h>

#include "wrapperText.h"

namespace {

std::string joined(const std::vector<std::string> &names)
{
    std::string list;
    for (const std::string &name : names) {
        list += (list.empty() ? "" : ":") + name;
    }
    return list;
}

// A text field of an event: up to its first NUL, never beyond the field.
template <size_t N> std::string fieldText(const char (&field)[N], bool *cut = nullptr)
{
    const size_t length = strnlen(field, N);
    if (cut != nullptr) {
        *cut = length == N;
    }
    return std::string(field, length);
}

CrateEvent::Type eventType(int type)
{
    switch (type) {
    case PARAMETER:
        return CrateEvent::Type::parameter;
    case ALARM:
        return CrateEvent::Type::alarm;
    case KEEPALIVE:
        return CrateEvent::Type::keepalive;
    case TRMODE:
        return CrateEvent::Type::transferMode;
    default:
        return CrateEvent::Type::unknown;
    }
}

CrateEvent copied(const CAENHVEVENT_TYPE_t &event)
{
    CrateEvent copy;
    // The type is read as the int it is on the wire: a garbled value is no
    // enumerator.
    int type = 0;
    static_assert(sizeof event.Type == sizeof type, "the event type is an int");
    std::memcpy(&type, &event.Type, sizeof type);
    copy.type = eventType(type);
    copy.board = event.BoardIndex;
    copy.channel = event.ChannelIndex;
    copy.item = fieldText(event.ItemID, &copy.itemCut);
    std::memcpy(&copy.floatValue, &event.Value, sizeof copy.floatValue);
    std::memcpy(&copy.intValue, &event.Value, sizeof copy.intValue);
    // Texts: an alarm's, a string property's and a channel's new name.
    if (copy.type == CrateEvent::Type::alarm ||
        (copy.type == CrateEvent::Type::parameter && (copy.board < 0 || copy.item == "Name"))) {
        copy.text = fieldText(event.Value.StringValue);
    }
    return copy;
}

}  // namespace

SubscriptionAnswer subscribeItems(int32_t handle, uint16_t tcpPort,
                                  const SubscriptionTarget &target,
                                  const std::vector<std::string> &names, bool subscribe)
{
    SubscriptionAnswer answer;
    if (names.empty()) {
        return answer;
    }
    const std::string list = joined(names);
    const auto count = static_cast<unsigned int>(names.size());
    std::vector<char> codes(names.size(), 0);
    const auto port = static_cast<short>(tcpPort);
    switch (target.scope) {
    case SubscriptionTarget::Scope::system:
        answer.result =
            subscribe ? CAENHV_SubscribeSystemParams(handle, port, wrapperText(list), count,
                                                     codes.data())
                      : CAENHV_UnSubscribeSystemParams(handle, port, wrapperText(list), count,
                                                       codes.data());
        break;
    case SubscriptionTarget::Scope::board:
        answer.result = subscribe ? CAENHV_SubscribeBoardParams(handle, port, target.slot,
                                                                wrapperText(list), count,
                                                                codes.data())
                                  : CAENHV_UnSubscribeBoardParams(handle, port, target.slot,
                                                                  wrapperText(list), count,
                                                                  codes.data());
        break;
    case SubscriptionTarget::Scope::channel:
        answer.result =
            subscribe ? CAENHV_SubscribeChannelParams(handle, port, target.slot, target.channel,
                                                      wrapperText(list), count, codes.data())
                      : CAENHV_UnSubscribeChannelParams(handle, port, target.slot,
                                                        target.channel, wrapperText(list), count,
                                                        codes.data());
        break;
    }
    if (answer.result == 0) {
        answer.codes.assign(codes.begin(), codes.end());
    }
    return answer;
}

EventBatch readEventBatch(int eventSocket)
{
    CAENHV_SYSTEMSTATUS_t status{};
    CAENHVEVENT_TYPE_t *events = nullptr;
    unsigned int count = 0;
    EventBatch batch;
    batch.result = CAENHV_GetEventData(eventSocket, &status, &events, &count);
    if (events != nullptr) {
        if (batch.result == 0) {
            batch.events.reserve(count);
            for (unsigned int i = 0; i < count; ++i) {
                batch.events.push_back(copied(events[i]));
            }
        }
        (void)CAENHV_FreeEventData(&events);
    } else if (batch.result == 0 && count > 0) {
        batch.garbled = true;
    }
    return batch;
}

bool sendsEvents(int32_t systemType)
{
    return systemType == SY4527 || systemType == SY5527;
}
