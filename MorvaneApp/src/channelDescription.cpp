// channelDescription.cpp - comparing what discovery learnt.
#include "channelDescription.h"

#include <cstring>

namespace {

// Bit for bit, so that a value that is no number still equals itself.
bool sameFloat(float a, float b)
{
    // The bit comparison also makes 0.0 and -0.0 differ, although == would call them equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

bool ParameterDescription::operator==(const ParameterDescription &other) const
{
    return name == other.name && type == other.type && mode == other.mode &&
           sameFloat(minVal, other.minVal) && sameFloat(maxVal, other.maxVal) &&
           unit == other.unit && exp == other.exp && onState == other.onState &&
           offState == other.offState;
}

bool BoardDescription::sameBoard(const BoardDescription &other) const
{
    // The description text, parameters and channels are left out, so two boards can pass here and
    // still differ under ==.
    return slot == other.slot && model == other.model && serialNumber == other.serialNumber &&
           firmwareRelease == other.firmwareRelease && numChannels == other.numChannels;
}

bool BoardDescription::operator==(const BoardDescription &other) const
{
    // Vectors compare element by element, so the same parameters listed in another order count as
    // a difference.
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
