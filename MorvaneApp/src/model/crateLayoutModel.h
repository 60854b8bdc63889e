// crateLayoutModel.h - the layout of a configured crate, from its model.
#ifndef MORVANE_CRATE_LAYOUT_MODEL_H
#define MORVANE_CRATE_LAYOUT_MODEL_H

#include "crate.h"
#include "crateLayout.h"

// Makes no wrapper call: names, modes, limits, units and state texts are
// what the model learnt at discovery, the board lines what its crate map
// summary prints.  Items come in the order of the crate information file;
// those that get no parameter or no records of the port are left out.
CrateLayout layoutOf(const ICrate &crate);

#endif  // MORVANE_CRATE_LAYOUT_MODEL_H
