// channel.h - one channel of a board and the parameters it offers.
//
// The constructor asks the crate for the channel's parameter list and builds
// one object per supported parameter; afterwards the channel makes no
// wrapper call of its own and never changes.
#ifndef MORVANE_CHANNEL_H
#define MORVANE_CHANNEL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "channel_parameter.h"

class IChannel;
using Channel = std::shared_ptr<IChannel>;

class IChannel {
public:
    // Throws std::runtime_error when a parameter's properties cannot be read.
    static Channel create(int32_t h, size_t s, size_t c);
    IChannel(int32_t h, size_t s, size_t c);

    // The channel's block of the crate report; reads every readable value.
    void printInfo(std::ostream &os, const CrateReadings &readings) const;

    std::vector<ChannelParameterNumeric> getChannelParameterNumerics() const;
    std::vector<ChannelParameterOnOff> getChannelParameterOnOffs() const;
    std::vector<ChannelParameterChStatus> getChannelParameterChStatuses() const;
    std::vector<ChannelParameterBinary> getChannelParameterBinaries() const;
    size_t getChannel() const;

private:
    void GetChannelParams();

    int32_t handle;
    size_t slot;
    size_t channel;
    std::vector<ChannelParameterNumeric> channelParameterNumerics;
    std::vector<ChannelParameterOnOff> channelParameterOnOffs;
    std::vector<ChannelParameterChStatus> channelParameterChStatuses;
    std::vector<ChannelParameterBinary> channelParameterBinaries;
};

#endif  // MORVANE_CHANNEL_H
