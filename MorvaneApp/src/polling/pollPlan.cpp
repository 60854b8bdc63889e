// pollPlan.cpp - the items of a port's poll cycle.
#include "pollPlan.h"

#include <optional>
#include <string>
#include <type_traits>

#include "naming.h"

namespace {

// The kind an item's value type (float, uint32_t or int32_t) is stored as.
template <typename Value> constexpr PolledValues::Kind polledKind()
{
    if constexpr (std::is_same_v<Value, float>) {
        return PolledValues::Kind::float64;
    } else if constexpr (std::is_same_v<Value, uint32_t>) {
        return PolledValues::Kind::uint32Digital;
    } else {
        static_assert(std::is_same_v<Value, int32_t>, "list values are 32 bits wide");
        return PolledValues::Kind::int32;
    }
}

}  // namespace

PollPlan::PollPlan(const ICrate &crate, const ParameterOf &parameterOf)
{
    lists = ListReadPlan<PolledItem>::of(
        crate, [&parameterOf](const auto &parameter) -> std::optional<PolledItem> {
            const int index = parameterOf(parameter.get());
            if (index < 0 || !isReadable(parameter->getModeCode())) {
                return std::nullopt;
            }
            using Value = decltype(parameter->getVal());
            return PolledItem{index, polledKind<Value>()};
        });
    for (const auto &entry : lists.channelLists()) {
        for (const PolledItem &item : entry.second.items) {
            indices.insert(item.index);
        }
    }
    for (const auto &entry : lists.boardLists()) {
        for (const PolledItem &item : entry.second.items) {
            indices.insert(item.index);
        }
    }
    const auto addProperties = [this, &parameterOf](const auto &properties, PolledValues::Kind kind,
                                                    auto store) {
        for (const auto &property : properties) {
            const int index = parameterOf(property.get());
            if (index >= 0 && isReadable(property->getMode())) {
                systemProperties.push_back(
                    {index, kind, [index, property, store](PolledValues &values) {
                         store(values, index, property->getVal());
                     }});
                indices.insert(index);
            }
        }
    };
    addProperties(
        crate.getSystemPropertyIntegers(), PolledValues::Kind::int32,
        [](PolledValues &values, int index, int value) { values.setInt32(index, value); });
    addProperties(
        crate.getSystemPropertyFloats(), PolledValues::Kind::float64,
        [](PolledValues &values, int index, double value) { values.setFloat64(index, value); });
    addProperties(crate.getSystemPropertyStrings(), PolledValues::Kind::octet,
                  [](PolledValues &values, int index, const std::string &value) {
                      values.setOctet(index, value);
                  });
}

void PollPlan::addTo(PolledValues &values) const
{
    const auto addLists = [&values](const auto &lists) {
        for (const auto &entry : lists) {
            for (const PolledItem &item : entry.second.items) {
                values.add(item.index, item.kind);
            }
        }
    };
    addLists(lists.channelLists());
    addLists(lists.boardLists());
    for (const Property &property : systemProperties) {
        values.add(property.index, property.kind);
    }
}

bool PollPlan::polls(int index) const
{
    return indices.count(index) != 0;
}
