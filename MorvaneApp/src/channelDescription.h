// channelDescription.h - what discovery learns of a board's channels: for
// each channel parameter its name, type, mode and properties, enough to
// build its object without asking the crate again.
#ifndef MORVANE_CHANNEL_DESCRIPTION_H
#define MORVANE_CHANNEL_DESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The crate's type codes of channel parameters that get objects.
enum ChannelParameterType : uint32_t {
    channelNumeric = 0,
    channelOnOff = 1,
    channelChStatus = 2,
    channelBinary = 4,
};

struct ChannelParameterDescription {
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

    bool operator==(const ChannelParameterDescription &other) const;
    bool operator!=(const ChannelParameterDescription &other) const { return !(*this == other); }
};

// A channel's parameters in the order the crate lists them.
using ChannelDescription = std::vector<ChannelParameterDescription>;

// A board as the crate map shows it, and its channels.
struct BoardDescription {
    size_t slot = 0;
    std::string model;
    std::string serialNumber;
    std::string firmwareRelease;
    size_t numChannels = 0;
    std::vector<ChannelDescription> channels;

    // The same board in the same slot: model, serial number, firmware and
    // number of channels alike.
    bool sameBoard(const BoardDescription &other) const;
    bool operator==(const BoardDescription &other) const;
};

#endif  // MORVANE_CHANNEL_DESCRIPTION_H
