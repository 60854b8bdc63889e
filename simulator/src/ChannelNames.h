// The names a crate keeps for its channels.
#ifndef HVSIM_CHANNELNAMES_H
#define HVSIM_CHANNELNAMES_H

#include <cstddef>
#include <string>

#include "hvsim/Simulator.h"

namespace hvsim::detail {

// A name's field in CAENHV_GetChName's list: 11 characters and the NUL
// (MAX_CH_NAME).
constexpr std::size_t channelNameField = 12;
// The longest name CAENHV_SetChName and a crate description take.
constexpr std::size_t longestChannelName = channelNameField - 1;

// The channel's name: the one set, else defaultChannelName.
std::string nameOf(const Board &board, int channel);
// Sets the name of a channel the board has.
void rename(Board &board, int channel, const std::string &name);

}  // namespace hvsim::detail

#endif  // HVSIM_CHANNELNAMES_H
