// channel.cpp - discovery of a channel's parameters and its report block.
#include "channel.h"

#include <string>

#include <CAENHVWrapper.h>

#include "common.h"

namespace {

// The names of a successful parameter listing: at most `count` fields, up to
// the first empty one.
std::vector<std::string> listedNames(const char *fields, int32_t count)
{
    std::vector<std::string> names;
    if (fields == nullptr) {
        return names;
    }
    // The count is tested before the field is read, so nothing past the last counted field is
    // touched. With a count of 3 and the fields "V0Set", "" and "Pw", the result is just "V0Set".
    for (int32_t taken = 0; taken < count && fields[0] != '\0'; ++taken) {
        names.push_back(paramNameField(fields));
        // The step is the fixed field size, not the length of the name, because the names sit in
        // equal-sized fields.
        fields += paramNameFieldSize;
    }
    return names;
}

uint32_t channelParamProp(int32_t handle, size_t slot, size_t channel, const std::string &param,
                          const char *property)
{
    uint32_t value = 0;
    getChannelParamProp(handle, slot, channel, param, property, &value);
    return value;
}

// Indent of the parameter counts in the report block.
constexpr char parameterIndent[] = "        ";

}  // namespace

Channel IChannel::create(int32_t h, size_t s, size_t c)
{
    return std::make_shared<IChannel>(h, s, c);
}

IChannel::IChannel(int32_t h, size_t s, size_t c) : handle(h), slot(s), channel(c)
{
    GetChannelParams();
}

void IChannel::GetChannelParams()
{
    char *ParNameList = nullptr;
    int32_t ParNumber = 0;
    const CAENHVRESULT result = CAENHV_GetChParamInfo(
        handle, static_cast<ushort>(slot), static_cast<ushort>(channel), &ParNameList, &ParNumber);
    printMessage("GetChannelParams",
                 wrapperResultText("CAENHV_GetChParamInfo (slot = " + std::to_string(slot) + ") : ",
                                   handle, result));
    if (result != 0) {
        return;
    }
    const WrapperBuffer<char> nameList(ParNameList);
    if (ParNumber < 1) {
        return;
    }

    const std::vector<std::string> names = listedNames(nameList.get(), ParNumber);
    channelParameterNumerics.reserve(names.size());
    channelParameterOnOffs.reserve(names.size());
    for (const std::string &name : names) {
        const uint32_t type = channelParamProp(handle, slot, channel, name, "Type");
        const uint32_t mode = channelParamProp(handle, slot, channel, name, "Mode");
        switch (type) {
        case 0:
            channelParameterNumerics.push_back(
                IChannelParameterNumeric::create(handle, slot, channel, name, mode));
            break;
        case 1:
            channelParameterOnOffs.push_back(
                IChannelParameterOnOff::create(handle, slot, channel, name, mode));
            break;
        case 2:
            channelParameterChStatuses.push_back(
                IChannelParameterChStatus::create(handle, slot, channel, name, mode));
            break;
        case 4:
            channelParameterBinaries.push_back(
                IChannelParameterBinary::create(handle, slot, channel, name, mode));
            break;
        default:
            printConsoleError("No Channel Parameter object created for parameter '" + name +
                              "'. Unsupported type = " + std::to_string(type));
            break;
        }
    }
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
    // Copies the vector but not the parameters: the shared pointers keep them alive even after the
    // channel is gone.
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
