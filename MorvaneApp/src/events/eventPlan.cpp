// eventPlan.cpp - the subscriptions of a port and its items by event place.
#include "eventPlan.h"

#include <type_traits>

#include "naming.h"

namespace {

constexpr int systemBoard = -1;
constexpr int boardChannel = -1;

template <typename Value> constexpr PolledValues::Kind kindOf()
{
    if constexpr (std::is_same_v<Value, float>) {
        return PolledValues::Kind::float64;
    } else if constexpr (std::is_same_v<Value, uint32_t>) {
        return PolledValues::Kind::uint32Digital;
    } else {
        static_assert(std::is_same_v<Value, int32_t>, "parameter values are 32 bits wide");
        return PolledValues::Kind::int32;
    }
}

}  // namespace

EventPlan::EventPlan(const ICrate &crate, const ParameterOf &parameterOf)
{
    const auto addParameters = [&](const SubscriptionTarget &target, int board, int channel,
                                   const auto &parameters) {
        for (const auto &parameter : parameters) {
            const int index = parameterOf(parameter.get());
            if (index >= 0 && isReadable(parameter->getModeCode())) {
                using Value = decltype(parameter->getVal());
                add(target, board, channel, parameter->getParam(), {index, kindOf<Value>()});
            }
        }
    };
    const SubscriptionTarget system{SubscriptionTarget::Scope::system, 0, 0};
    const auto addProperties = [&](const auto &properties, PolledValues::Kind kind) {
        for (const auto &property : properties) {
            const int index = parameterOf(property.get());
            if (index >= 0 && isReadable(property->getMode())) {
                add(system, systemBoard, boardChannel, property->getProp(), {index, kind});
            }
        }
    };
    addProperties(crate.getSystemPropertyIntegers(), PolledValues::Kind::int32);
    addProperties(crate.getSystemPropertyFloats(), PolledValues::Kind::float64);
    addProperties(crate.getSystemPropertyStrings(), PolledValues::Kind::octet);
    for (const Board &board : crate.getBoards()) {
        const auto slot = static_cast<uint16_t>(board->getSlot());
        const int boardIndex = slot;
        const SubscriptionTarget boardTarget{SubscriptionTarget::Scope::board, slot, 0};
        addParameters(boardTarget, boardIndex, boardChannel, board->getBoardParameterNumerics());
        addParameters(boardTarget, boardIndex, boardChannel, board->getBoardParameterOnOffs());
        addParameters(boardTarget, boardIndex, boardChannel, board->getBoardParameterChStatuses());
        addParameters(boardTarget, boardIndex, boardChannel, board->getBoardParameterBdStatuses());
        for (const Channel &channel : board->getChannels()) {
            const auto number = static_cast<uint16_t>(channel->getChannel());
            const SubscriptionTarget channelTarget{SubscriptionTarget::Scope::channel, slot, number};
            addParameters(channelTarget, boardIndex, number, channel->getChannelParameterNumerics());
            addParameters(channelTarget, boardIndex, number, channel->getChannelParameterOnOffs());
            addParameters(channelTarget, boardIndex, number,
                          channel->getChannelParameterChStatuses());
            addParameters(channelTarget, boardIndex, number,
                          channel->getChannelParameterBinaries());
        }
    }
}

void EventPlan::add(const SubscriptionTarget &target, int board, int channel,
                    const std::string &name, EventItem item)
{
    if (!places_[{board, channel}].emplace(name, item).second) {
        return;
    }
    ++items_;
    if (subscriptions_.empty() || subscriptions_.back().target.scope != target.scope ||
        subscriptions_.back().target.slot != target.slot ||
        subscriptions_.back().target.channel != target.channel) {
        subscriptions_.push_back({target, {}, {}});
    }
    subscriptions_.back().names.push_back(name);
    subscriptions_.back().indices.push_back(item.index);
}

const EventItem *EventPlan::find(int board, int channel, const std::string &item) const
{
    const auto place = places_.find({board, channel});
    if (place == places_.end()) {
        return nullptr;
    }
    const auto found = place->second.find(item);
    return found != place->second.end() ? &found->second : nullptr;
}
