// Another board in an occupied slot, as when a crate comes back from service
// with a board changed.
#ifndef HVSIM_BOARDREPLACEMENT_H
#define HVSIM_BOARDREPLACEMENT_H

#include <cstdint>
#include <string>

#include "SimState.h"

namespace hvsim::detail {

// With the mutex held: see hvsim::replaceBoard.  std::runtime_error for a
// slot beyond the crate's or empty; the model is not empty.
void replaceBoard(State &s, CrateState &crate, int slot, const std::string &model,
                  std::uint32_t serial);

}  // namespace hvsim::detail

#endif  // HVSIM_BOARDREPLACEMENT_H
