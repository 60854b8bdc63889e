// crateMap.h - what CAENHV_GetCrateMap says of the boards in a crate.
#ifndef MORVANE_CRATE_MAP_H
#define MORVANE_CRATE_MAP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "channelDescription.h"

struct MappedBoard {
    // Slot, model, serial number, firmware and number of channels (no
    // channel descriptions).
    BoardDescription board;
    std::string description;
};

struct CrateMap {
    // The wrapper's result; when it is not 0 nothing else is set.
    int result = 0;
    size_t numSlots = 0;
    // The occupied slots in ascending order; none when the answer lacks a
    // list.
    std::vector<MappedBoard> boards;
};

// One CAENHV_GetCrateMap; its lists are released whatever they hold.
CrateMap readCrateMap(int32_t handle);

#endif  // MORVANE_CRATE_MAP_H
