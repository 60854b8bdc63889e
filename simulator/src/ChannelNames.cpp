// The wrapper's channel names: CAENHV_GetChName and CAENHV_SetChName.
#include "ChannelNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "CAENHVWrapper.h"
#include "EventLink.h"
#include "Lookup.h"
#include "Serve.h"

using namespace hvsim;
using namespace hvsim::detail;

static_assert(MAX_CH_NAME == channelNameField, "a channel name's field");

namespace hvsim {

std::string defaultChannelName(int channel)
{
    char name[channelNameField * 2];
    std::snprintf(name, sizeof name, "CHANNEL%02d", channel);
    return name;
}

}  // namespace hvsim

namespace hvsim::detail {

std::string nameOf(const Board &board, int channel)
{
    const auto index = static_cast<std::size_t>(channel);
    return index < board.names.size() ? board.names[index] : defaultChannelName(channel);
}

void rename(Board &board, int channel, const std::string &name)
{
    const auto index = static_cast<std::size_t>(channel);
    while (board.names.size() <= index) {
        board.names.push_back(defaultChannelName(static_cast<int>(board.names.size())));
    }
    board.names[index] = name;
}

}  // namespace hvsim::detail

namespace {

Request nameRequest(const char *function, int handle, ushort slot, ushort ChNum,
                    const ushort *ChList)
{
    Request r;
    r.call.function = function;
    r.call.handle = handle;
    r.call.slot = slot;
    r.call.slots = {slot};
    if (ChList != nullptr) {
        r.call.channels.assign(ChList, ChList + ChNum);
    }
    r.call.channel = r.call.channels.empty() ? -1 : r.call.channels.front();
    r.call.count = ChNum;
    return r;
}

// The board, or the refusal: a slot without one, a channel it lacks.
std::optional<Answer> refusedChannels(CrateState &crate, ushort slot,
                                      const std::vector<int> &channels, Board *&board)
{
    board = findBoard(crate.description, slot);
    if (board == nullptr) {
        return refuse(resultSlotNotPresent);
    }
    for (int channel : channels) {
        if (findChannel(*board, channel) == nullptr) {
            return refuse(resultInvalidParameter, "no channel " + std::to_string(channel) +
                                                      " in slot " + std::to_string(slot));
        }
    }
    return std::nullopt;
}

}  // namespace

extern "C" {

// One field per listed channel, NUL-padded (a name of 12 bytes fills its
// field without a NUL), then an empty field after the last, as the vendor's
// library may write: the caller allocates ChNum + 1 fields.
CAENHVRESULT CAENHV_GetChName(int handle, ushort slot, ushort ChNum, const ushort *ChList,
                              char (*ChNameList)[MAX_CH_NAME])
{
    Request r = nameRequest("CAENHV_GetChName", handle, slot, ChNum, ChList);
    const std::vector<int> channels = r.call.channels;
    return serve(std::move(r), [&](CrateState &crate) {
        if (ChNameList == nullptr || (ChNum > 0 && ChList == nullptr)) {
            return refuse(resultInvalidParameter, "missing channel or name list");
        }
        Board *board = nullptr;
        if (auto refusal = refusedChannels(crate, slot, channels, board)) {
            return *refusal;
        }
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const std::string name = nameOf(*board, channels[i]);
            std::memset(ChNameList[i], 0, channelNameField);
            std::memcpy(ChNameList[i], name.data(), std::min(name.size(), channelNameField));
        }
        std::memset(ChNameList[channels.size()], 0, channelNameField);
        return Answer{};
    });
}

// The one name for every listed channel; all are checked first.
CAENHVRESULT CAENHV_SetChName(int handle, ushort slot, ushort ChNum, const ushort *ChList,
                              const char *ChName)
{
    Request r = nameRequest("CAENHV_SetChName", handle, slot, ChNum, ChList);
    r.call.value = textOf(ChName);
    r.call.textValue = true;
    const std::vector<int> channels = r.call.channels;
    return serve(std::move(r), [&](CrateState &crate) {
        if (ChName == nullptr || (ChNum > 0 && ChList == nullptr)) {
            return refuse(resultInvalidParameter, "missing channel list or name");
        }
        Board *board = nullptr;
        if (auto refusal = refusedChannels(crate, slot, channels, board)) {
            return *refusal;
        }
        const std::string name(ChName);
        if (name.size() > longestChannelName) {
            return refuse(resultOutOfRange, "a channel name has at most " +
                                                std::to_string(longestChannelName) + " characters");
        }
        State &s = state();
        const auto crateIndex = static_cast<std::size_t>(&crate - s.crates.data());
        for (int channel : channels) {
            rename(*board, channel, name);
            publishChannelName(s, crateIndex, slot, channel, name);
        }
        return Answer{};
    });
}

}  // extern "C"
