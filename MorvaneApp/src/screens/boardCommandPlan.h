// boardCommandPlan.h - which whole-board commands a board gets, and their
// names: one setting (Pw, V0Set, I0Set) sent to every channel of the board
// in one wrapper call.  Decided from the board's layout alone, so that the
// port that makes the commands and the screens that offer them agree.
#ifndef MORVANE_BOARD_COMMAND_PLAN_H
#define MORVANE_BOARD_COMMAND_PLAN_H

#include <cstddef>
#include <string>
#include <vector>

#include "crateLayout.h"

struct BoardCommandPlan {
    ItemKind kind = ItemKind::number;  // onOff (Pw) or number (V0Set, I0Set)
    std::string param;                 // crate-side name the channels share: "V0Set"
    size_t slot = 0;
    std::vector<size_t> channels;  // every channel of the board, ascending
    std::string epicsParamName;    // "S03_ALL_V0SET"
    std::string epicsRecordName;   // "S03:ALL:V0SET"; the record adds ":St"
    std::string epicsDesc;         // "'Slot 3, all channels, V0Set (WO)'"
    // Numeric commands: the range every channel accepts (the highest of the
    // channels' minima to the lowest of their maxima) and the units.
    float min = 0;
    float max = 0;
    std::string units;
    // Pw: the state texts of the board's first channel.
    std::string onState;
    std::string offState;
};

// The compact names of the settings a whole-board command may send.
constexpr const char *boardCommandSettings[] = {"PW", "V0SET", "I0SET"};

// A command for each setting that every channel of the board has, writable,
// of the same kind (on/off for Pw, numeric for the others), under the same
// crate-side name and, if numeric, in the same units with ranges (finite,
// the lower limit not above the upper one) that overlap.  A board without
// channels gets none.  In the order Pw, V0Set,
// I0Set.
std::vector<BoardCommandPlan> boardCommandPlans(const BoardLayout &board);

#endif  // MORVANE_BOARD_COMMAND_PLAN_H
