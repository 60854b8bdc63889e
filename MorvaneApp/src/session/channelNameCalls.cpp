// channelNameCalls.cpp - the wrapper's calls on channel names.
#include "channelNameCalls.h"

#include <cstring>
#include <utility>

#include <CAENHVWrapper.h>

#include "crateSession.h"
#include "wrapperText.h"

static_assert(MAX_CH_NAME == longestChannelName + 1, "a channel name's field");

int getChNames(int32_t handle, size_t slot, const std::vector<uint16_t> &channels,
               std::vector<std::string> &names)
{
    std::vector<ushort> list(channels.begin(), channels.end());
    // Zeroed, so that a name the library leaves out reads as empty.
    std::vector<char> buffer((list.size() + 1) * MAX_CH_NAME, '\0');
    auto *fields = reinterpret_cast<char(*)[MAX_CH_NAME]>(buffer.data());
    const CAENHVRESULT result = CAENHV_GetChName(
        handle, static_cast<ushort>(slot), static_cast<ushort>(list.size()), list.data(), fields);
    if (result != 0) {
        return result;
    }
    std::vector<std::string> read;
    read.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        read.emplace_back(fields[i], strnlen(fields[i], MAX_CH_NAME));
    }
    names = std::move(read);
    return result;
}

int setChName(int32_t handle, size_t slot, const std::vector<uint16_t> &channels,
              const std::string &name)
{
    std::vector<ushort> list(channels.begin(), channels.end());
    return CAENHV_SetChName(handle, static_cast<ushort>(slot), static_cast<ushort>(list.size()),
                            list.data(), wrapperText(name));
}

std::string getChNamesResultText(int32_t handle, size_t slot, int result)
{
    return wrapperResultText("CAENHV_GetChName (slot = " + std::to_string(slot) + ") : ", handle,
                             result);
}
