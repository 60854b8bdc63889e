// crateMap.h - what CAENHV_GetCrateMap says of the boards in a crate.
#ifndef MORVANE_CRATE_MAP_H
#define MORVANE_CRATE_MAP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One occupied slot of the crate map.
struct MappedBoard {
    size_t slot = 0;
    std::string model;
    std::string description;
    // Decimal, as the board's identity shows it.
    std::string serialNumber;
    // "<major>.<minor>"
    std::string firmwareRelease;
    size_t numChannels = 0;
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
