#include "EventItems.h"

#include <cmath>
#include <cstdint>

#include "Lookup.h"

namespace hvsim::detail {
namespace {

std::int32_t whole32(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    // Unsigned kinds travel as their bits.
    const auto wide = static_cast<std::int64_t>(std::fmod(value, 4294967296.0));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
}

EventValue parameterValue(const Parameter &parameter)
{
    EventValue value;
    if (parameter.type == typeNumeric) {
        value.kind = ValueKind::real;
        value.real = static_cast<float>(parameter.value);
    } else {
        value.kind = ValueKind::integer;
        value.integer = whole32(parameter.value);
    }
    return value;
}

EventValue propertyValue(const Property &property)
{
    EventValue value;
    if (property.type == propString) {
        value.kind = ValueKind::text;
        value.text = property.text.substr(0, maxTextBytes - 1);
    } else if (property.type == propReal) {
        value.kind = ValueKind::real;
        value.real = static_cast<float>(property.number);
    } else {
        value.kind = ValueKind::integer;
        value.integer = whole32(property.number);
    }
    return value;
}

// The parameter list the key's board and channel name, or null.
std::vector<Parameter> *parametersOf(CrateDescription &crate, const ItemKey &key)
{
    Board *board = findBoard(crate, key.board);
    if (board == nullptr) {
        return nullptr;
    }
    return key.channel < 0 ? &board->parameters : findChannel(*board, key.channel);
}

}  // namespace

std::optional<ItemNow> itemNow(CrateDescription &crate, const ItemKey &key)
{
    if (key.board < 0) {
        const Property *property = findProperty(crate.properties, key.name.c_str());
        if (property == nullptr || property->mode == modeWO) {
            return std::nullopt;
        }
        return ItemNow{propertyValue(*property), nullptr};
    }
    std::vector<Parameter> *parameters = parametersOf(crate, key);
    const Parameter *parameter =
        parameters == nullptr ? nullptr : findParameter(*parameters, key.name.c_str());
    if (parameter == nullptr || parameter->mode == modeWO) {
        return std::nullopt;
    }
    return ItemNow{parameterValue(*parameter), parameter};
}

char subscriptionCode(CrateDescription &crate, const ItemKey &key)
{
    unsigned mode = modeRO;
    if (key.board < 0) {
        const Property *property = findProperty(crate.properties, key.name.c_str());
        if (property == nullptr) {
            return codeNoSuchItem;
        }
        mode = property->mode;
    } else {
        std::vector<Parameter> *parameters = parametersOf(crate, key);
        const Parameter *parameter =
            parameters == nullptr ? nullptr : findParameter(*parameters, key.name.c_str());
        if (parameter == nullptr) {
            return codeNoSuchItem;
        }
        mode = parameter->mode;
    }
    return mode == modeWO ? codeWriteOnly : 0;
}

}  // namespace hvsim::detail
