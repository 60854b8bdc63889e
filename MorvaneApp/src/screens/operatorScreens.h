// operatorScreens.h - the Phoebus screens of one crate, made from its layout:
// a crate overview and one screen per board, naming only records that the
// port loads for that layout (and the PVs the caller adds).
#ifndef MORVANE_OPERATOR_SCREENS_H
#define MORVANE_OPERATOR_SCREENS_H

#include <cstddef>
#include <string>
#include <vector>

#include "crateLayout.h"
#include "screenOptions.h"

struct ScreenFile {
    std::string name;  // the file's name, without a directory
    std::string content;
};

// "<port>_crate.bob" and "<port>_slot03.bob".
std::string crateScreenName(const std::string &port);
std::string slotScreenName(const std::string &port, size_t slot);

// The crate overview, then the screen of each board in slot order.
//
// Overview: the readable system properties; the PVs of healthPvs (the
// port's own health records, passed by the caller); a row per slot with
// the board's model, description, serial number, channel count, an LED lit
// while any fault bit of the board's own status words is set, and a button
// that opens the board's screen.
//
// Board screen: the board's parameters (readback, setpoint entry, an LED
// per status bit); buttons switching all channels on and off and entries
// setting V0Set and I0Set of all channels, where the board has those
// whole-board commands (boardCommandPlans); a row per channel with VMon,
// IMon, V0Set and I0Set, On and Off buttons for Pw, and an LED per status
// bit in the colour of its alarm severity.  On buttons and whole-board
// buttons ask for confirmation.
//
// With options.summaries, the status summaries (statusSummary.h) of each
// board that has them: on the overview a column each beside the board's
// row and the crate's below the health records, on the board's screen a
// row above its parameters.
std::vector<ScreenFile> operatorScreens(const CrateLayout &crate, const std::string &prefix,
                                        const std::string &port,
                                        const std::vector<std::string> &healthPvs = {},
                                        const ScreenOptions &options = {});

#endif  // MORVANE_OPERATOR_SCREENS_H
