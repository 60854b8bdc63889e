// Finding the crate's items by the names and numbers a wrapper call gives.
#ifndef HVSIM_LOOKUP_H
#define HVSIM_LOOKUP_H

#include <string>
#include <vector>

#include "hvsim/Simulator.h"

namespace hvsim::detail {

// Longest parameter name the wrapper's 10-byte name fields hold.
constexpr std::size_t maxParameterName = 9;

// A name as the name lists show it: cut to 9 characters.
std::string listedName(const std::string &name);

// A parameter asked for by its full name or by its listed (cut) name; null if
// there is none.  `asked` may be null.
Parameter *findParameter(std::vector<Parameter> &parameters, const char *asked);
Property *findProperty(std::vector<Property> &properties, const char *asked);

// The board in a slot, or null for a slot out of range or empty.
Board *findBoard(CrateDescription &crate, int slot);
// The parameters of a channel, or null.
std::vector<Parameter> *findChannel(Board &board, int channel);

}  // namespace hvsim::detail

#endif  // HVSIM_LOOKUP_H
