// channelNameCalls.h - the wrapper's calls on the names of a board's
// channels, which the crate keeps for its operators.
#ifndef MORVANE_CHANNEL_NAME_CALLS_H
#define MORVANE_CHANNEL_NAME_CALLS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The longest name the crate keeps: 11 characters.
constexpr size_t longestChannelName = 11;

// CAENHV_GetChName of channels of slot: names gets one name per channel, at
// most 12 characters (a field the library fills to its end without its
// NUL gives all 12).  The list handed to the library has one field more
// than channels, as the library may write an empty name after the last.
// The wrapper's result; names is left as it was when the call fails.
int getChNames(int32_t handle, size_t slot, const std::vector<uint16_t> &channels,
               std::vector<std::string> &names);

// What a getChNames of slot gave, for the console: "CAENHV_GetChName (slot =
// 3) : <wrapper text> (num. 0)".
std::string getChNamesResultText(int32_t handle, size_t slot, int result);

// CAENHV_SetChName: the one name for every channel listed.
int setChName(int32_t handle, size_t slot, const std::vector<uint16_t> &channels,
              const std::string &name);

#endif  // MORVANE_CHANNEL_NAME_CALLS_H
