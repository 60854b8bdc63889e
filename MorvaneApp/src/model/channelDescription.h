// channelDescription.h - what discovery learns of a crate: its system
// properties, and per board what the crate map says of it, its board
// parameters and its channels' parameters with their types, modes and
// properties; enough to build the crate's model without asking the crate.
#ifndef MORVANE_CHANNEL_DESCRIPTION_H
#define MORVANE_CHANNEL_DESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "crateMap.h"

// The crate's type codes of channel parameters that get objects.
enum ChannelParameterType : uint32_t {
    channelNumeric = 0,
    channelOnOff = 1,
    channelChStatus = 2,
    channelBinary = 4,
};

// The crate's type codes of board parameters that get objects.
enum BoardParameterType : uint32_t {
    boardNumeric = 0,
    boardOnOff = 1,
    boardChStatus = 2,
    boardBdStatus = 3,
};

// The crate's type codes of system properties: a text, a float, or an
// integer of the width and sign named.
enum SystemPropertyType : uint32_t {
    propertyString = 0,
    propertyFloat = 1,
    propertyUInt16 = 2,
    propertyUInt32 = 3,
    propertyInt16 = 4,
    propertyInt32 = 5,
    propertyUInt8 = 6,
};

// A board or channel parameter.
struct ParameterDescription {
    std::string name;
    uint32_t type = 0;
    uint32_t mode = 0;
    // Numeric parameters only.
    float minVal = 0;
    float maxVal = 0;
    uint16_t unit = 0;
    int8_t exp = 0;
    // On/off parameters only.
    std::string onState;
    std::string offState;

    bool operator==(const ParameterDescription &other) const;
    bool operator!=(const ParameterDescription &other) const { return !(*this == other); }
};

// Reads one property ("Type", "Minval", ...) of a parameter into value;
// throws when the crate refuses it.
using PropertyReader = std::function<void(const char *property, void *value)>;

// Type and mode, then the properties of the parameter's type, in this
// order: the limits, unit and exponent of a numeric parameter, the state
// texts of an on/off one.  Board and channel parameters share these codes.
ParameterDescription describeParameter(const std::string &name, const PropertyReader &read);
// A parameter whose type and mode are known: only its type's properties.
ParameterDescription describeParameter(const std::string &name, uint32_t type, uint32_t mode,
                                       const PropertyReader &read);

// A channel's parameters in the order the crate lists them.
using ChannelDescription = std::vector<ParameterDescription>;

// A board as the crate map shows it, its parameters and its channels.
struct BoardDescription {
    size_t slot = 0;
    std::string model;
    std::string description;
    std::string serialNumber;
    std::string firmwareRelease;
    size_t numChannels = 0;
    std::vector<ParameterDescription> parameters;
    std::vector<ChannelDescription> channels;

    // The same board in the same slot: model, serial number, firmware and
    // number of channels alike.
    bool sameBoard(const BoardDescription &other) const;
    bool operator==(const BoardDescription &other) const;
};

// A board of the crate map, without its parameters and channels.
BoardDescription mappedBoardDescription(const MappedBoard &mapped);

struct SystemPropertyDescription {
    std::string name;
    uint32_t type = 0;
    uint32_t mode = 0;

    bool operator==(const SystemPropertyDescription &other) const;
};

// A whole crate, for a port that starts while its crate cannot be reached.
struct CrateShape {
    size_t numSlots = 0;
    std::vector<SystemPropertyDescription> properties;
    std::vector<BoardDescription> boards;

    bool operator==(const CrateShape &other) const;
};

#endif  // MORVANE_CHANNEL_DESCRIPTION_H
