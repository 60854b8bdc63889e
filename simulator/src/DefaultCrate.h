// The boards of the default crate, for other slots and crates too.
#ifndef HVSIM_DEFAULTCRATE_H
#define HVSIM_DEFAULTCRATE_H

#include <optional>
#include <string>

#include "hvsim/Simulator.h"

namespace hvsim::detail {

// A board of a model the default crate has (A1536, A1834, A7032), with the
// parameters, starting values and loads it would have in that slot; nullopt
// for any other model.
std::optional<Board> defaultBoard(const std::string &model, int slot);

}  // namespace hvsim::detail

#endif  // HVSIM_DEFAULTCRATE_H
