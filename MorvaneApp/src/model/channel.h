// channel.h - one channel of a board and the parameters it offers.
//
// Discovery asks the crate for the channel's parameter list and each
// parameter's properties; the channel then builds one object per supported
// parameter from that description, which may also come from an earlier
// discovery.  Afterwards the channel makes no wrapper call of its own and
// never changes.
#ifndef MORVANE_CHANNEL_H
#define MORVANE_CHANNEL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "channelDescription.h"
#include "channelParameter.h"
#include "crateHandle.h"

class IChannel;
using Channel = std::shared_ptr<IChannel>;

class IChannel {
public:
    // The channel's parameters as the crate reports them; nullopt when the
    // crate refuses the listing (the channel then has none).  Throws
    // std::runtime_error when a parameter's properties cannot be read.
    static std::optional<ChannelDescription> describe(const CrateHandle &h, size_t s, size_t c);
    // Discovers the channel; throws as describe does.
    static Channel create(const CrateHandle &h, size_t s, size_t c);
    // Builds the channel from its description, without a call to the crate.
    static Channel create(const CrateHandle &h, size_t s, size_t c,
                          const ChannelDescription &description);
    IChannel(const CrateHandle &h, size_t s, size_t c, const ChannelDescription &description);

    // The channel's block of the crate report; reads every readable value.
    void printInfo(std::ostream &os, const CrateReadings &readings) const;

    std::vector<ChannelParameterNumeric> getChannelParameterNumerics() const;
    std::vector<ChannelParameterOnOff> getChannelParameterOnOffs() const;
    std::vector<ChannelParameterChStatus> getChannelParameterChStatuses() const;
    std::vector<ChannelParameterBinary> getChannelParameterBinaries() const;
    size_t getChannel() const;

    // Its supported parameters, one object each.
    size_t parameterCount() const;

private:
    CrateHandle handle;
    size_t slot;
    size_t channel;
    std::vector<ChannelParameterNumeric> channelParameterNumerics;
    std::vector<ChannelParameterOnOff> channelParameterOnOffs;
    std::vector<ChannelParameterChStatus> channelParameterChStatuses;
    std::vector<ChannelParameterBinary> channelParameterBinaries;
};

#endif  // MORVANE_CHANNEL_H
