// channel.cpp - discovery of a channel's parameters and its report block.
#include "channel.h"

#include <cstring>
#include <string>

#include "console.h"
#include "crateReport.h"
#include "crateSession.h"
#include "wrapperCalls.h"

namespace {

// The call a channel's parameter listing is told by.
constexpr char paramInfoCall[] = "CAENHV_GetChParamInfo";

// Indent of the parameter counts in the report block.
constexpr char parameterIndent[] = "        ";

}  // namespace

std::optional<ChannelDescription> IChannel::describe(const CrateHandle &h, size_t s, size_t c)
{
    std::vector<std::string> names;
    const int result = getChParamInfo(h, s, c, names);
    printMessage(
        "GetChannelParams",
        wrapperResultText(std::string(paramInfoCall) + " (slot = " + std::to_string(s) + ") : ", h,
                          result));
    if (result != 0) {
        return std::nullopt;
    }
    ChannelDescription description;
    description.reserve(names.size());
    for (const std::string &name : names) {
        description.push_back(describeParameter(name, [&](const char *property, void *value) {
            getChannelParamProp(h, s, c, name, property, value);
        }));
    }
    return description;
}

Channel IChannel::create(const CrateHandle &h, size_t s, size_t c)
{
    return create(h, s, c, describe(h, s, c).value_or(ChannelDescription()));
}

Channel IChannel::create(const CrateHandle &h, size_t s, size_t c,
                         const ChannelDescription &description)
{
    return std::make_shared<IChannel>(h, s, c, description);
}

IChannel::IChannel(const CrateHandle &h, size_t s, size_t c, const ChannelDescription &description)
    : handle(h), slot(s), channel(c)
{
    channelParameterNumerics.reserve(description.size());
    channelParameterOnOffs.reserve(description.size());
    for (const ParameterDescription &d : description) {
        switch (d.type) {
        case channelNumeric:
            channelParameterNumerics.push_back(IChannelParameterNumeric::create(h, s, c, d));
            break;
        case channelOnOff:
            channelParameterOnOffs.push_back(IChannelParameterOnOff::create(h, s, c, d));
            break;
        case channelChStatus:
            channelParameterChStatuses.push_back(
                IChannelParameterChStatus::create(h, s, c, d.name, d.mode));
            break;
        case channelBinary:
            channelParameterBinaries.push_back(
                IChannelParameterBinary::create(h, s, c, d.name, d.mode));
            break;
        default:
            printConsoleError("No Channel Parameter object created for parameter '" + d.name +
                              "'. Unsupported type = " + std::to_string(d.type));
            break;
        }
    }
}

size_t IChannel::parameterCount() const
{
    return channelParameterNumerics.size() + channelParameterOnOffs.size() +
           channelParameterChStatuses.size() + channelParameterBinaries.size();
}

void IChannel::printInfo(std::ostream &os, const CrateReadings &readings) const
{
    os << "      Slot = " << slot << ", Channel = " << channel << std::endl;
    printParameterBlock(os, parameterIndent, "Numeric", channelParameterNumerics, readings);
    printParameterBlock(os, parameterIndent, "OnOff", channelParameterOnOffs, readings);
    printParameterBlock(os, parameterIndent, "ChStatus", channelParameterChStatuses, readings);
    printParameterBlock(os, parameterIndent, "Binary", channelParameterBinaries, readings);
}

std::vector<ChannelParameterNumeric> IChannel::getChannelParameterNumerics() const
{
    return channelParameterNumerics;
}

std::vector<ChannelParameterOnOff> IChannel::getChannelParameterOnOffs() const
{
    return channelParameterOnOffs;
}

std::vector<ChannelParameterChStatus> IChannel::getChannelParameterChStatuses() const
{
    return channelParameterChStatuses;
}

size_t IChannel::getChannel() const
{
    return channel;
}

std::vector<ChannelParameterBinary> IChannel::getChannelParameterBinaries() const
{
    return channelParameterBinaries;
}
