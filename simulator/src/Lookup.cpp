/*
 * Finds parameters, properties, boards and channels by linear search or checked index, giving null
 * when there is no match. The pointers lead into the crate's own containers, so changes through
 * them are seen by everyone, and they hold only until that container is resized or replaced.
 */
#include "Lookup.h"


namespace hvsim::detail {

std::string listedName(const std::string &name)
{
    return name.substr(0, maxParameterName);
}

Parameter *findParameter(std::vector<Parameter> &parameters, const char *asked)
{
    if (asked == nullptr) {
        return nullptr;
    }
    for (auto &parameter : parameters) {
        if (parameter.name == asked) {
            return &parameter;
        }
    }
    // Cut names are tried only after all full names, so an exact match wins wherever it stands.
    // "Temperatu" finds "Temperature" here; of several matches the first is taken.
    for (auto &parameter : parameters) {
        if (parameter.name.size() > maxParameterName && listedName(parameter.name) == asked) {
            return &parameter;
        }
    }
    return nullptr;
}

Property *findProperty(std::vector<Property> &properties, const char *asked)
{
    if (asked == nullptr) {
        return nullptr;
    }
    for (auto &property : properties) {
        if (property.name == asked) {
            return &property;
        }
    }
    return nullptr;
}

Board *findBoard(CrateDescription &crate, int slot)
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= crate.slots.size()) {
        return nullptr;
    }
    auto &entry = crate.slots[static_cast<std::size_t>(slot)];
    return entry ? &*entry : nullptr;
}

std::vector<Parameter> *findChannel(Board &board, int channel)
{
    if (channel < 0 || static_cast<std::size_t>(channel) >= board.channels.size()) {
        return nullptr;
    }
    return &board.channels[static_cast<std::size_t>(channel)];
}

}  // namespace hvsim::detail
