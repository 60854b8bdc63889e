// channelDescription.cpp - comparing what discovery learnt.
#include "channelDescription.h"

#include <cstring>

namespace {

// Bit for bit, so that a value that is no number still equals itself.
bool sameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

ParameterDescription describeParameter(const std::string &name, const PropertyReader &read)
{
    uint32_t type = 0;
    uint32_t mode = 0;
    read("Type", &type);
    read("Mode", &mode);
    return describeParameter(name, type, mode, read);
}

ParameterDescription describeParameter(const std::string &name, uint32_t type, uint32_t mode,
                                       const PropertyReader &read)
{
    // A state text that fills its buffer has no NUL.
    constexpr size_t stateTextSize = 30;
    const auto stateText = [&read](const char *property) {
        char state[stateTextSize] = {};
        read(property, state);
        return std::string(state, strnlen(state, stateTextSize));
    };
    ParameterDescription d;
    d.name = name;
    d.type = type;
    d.mode = mode;
    if (type == channelNumeric) {
        read("Minval", &d.minVal);
        read("Maxval", &d.maxVal);
        read("Unit", &d.unit);
        read("Exp", &d.exp);
    } else if (type == channelOnOff) {
        d.onState = stateText("Onstate");
        d.offState = stateText("Offstate");
    }
    return d;
}

bool ParameterDescription::operator==(const ParameterDescription &other) const
{
    return name == other.name && type == other.type && mode == other.mode &&
           sameFloat(minVal, other.minVal) && sameFloat(maxVal, other.maxVal) &&
           unit == other.unit && exp == other.exp && onState == other.onState &&
           offState == other.offState;
}

BoardDescription mappedBoardDescription(const MappedBoard &mapped)
{
    BoardDescription board;
    board.slot = mapped.slot;
    board.model = mapped.model;
    board.description = mapped.description;
    board.serialNumber = mapped.serialNumber;
    board.firmwareRelease = mapped.firmwareRelease;
    board.numChannels = mapped.numChannels;
    return board;
}

bool BoardDescription::sameBoard(const BoardDescription &other) const
{
    return slot == other.slot && model == other.model && serialNumber == other.serialNumber &&
           firmwareRelease == other.firmwareRelease && numChannels == other.numChannels;
}

bool BoardDescription::operator==(const BoardDescription &other) const
{
    return sameBoard(other) && description == other.description && parameters == other.parameters &&
           channels == other.channels;
}

bool SystemPropertyDescription::operator==(const SystemPropertyDescription &other) const
{
    return name == other.name && type == other.type && mode == other.mode;
}

bool CrateShape::operator==(const CrateShape &other) const
{
    return numSlots == other.numSlots && properties == other.properties && boards == other.boards;
}
