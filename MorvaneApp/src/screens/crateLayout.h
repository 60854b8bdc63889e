// crateLayout.h - a crate as its screens and whole-board commands see it:
// what items it has, of which kind and mode, under which record names.  It
// holds no handle and makes no wrapper call, so it can come from the crate
// model of a configured port (crateLayoutModel.h) or from the crate
// information file that a configuration wrote (crateLayoutFile.h).
#ifndef MORVANE_CRATE_LAYOUT_H
#define MORVANE_CRATE_LAYOUT_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "statusBits.h"

// The kind of an item decides its records: longin/longout, ai/ao,
// stringin/stringout, bi/bo, or one bi/bo per bit of a status word.
enum class ItemKind {
    integer,  // integer system property, binary channel parameter
    number,   // float system property, numeric board or channel parameter
    text,     // string system property
    onOff,
    boardChannelStatus,
    channelStatus,
    boardStatus,
};

// One system property, board parameter or channel parameter.
struct LayoutItem {
    ItemKind kind = ItemKind::number;
    // The crate-side name: "V0Set".
    std::string param;
    // The record name without the prefix and without ":Rd" or ":St":
    // "S00:C03:V0SET".
    std::string recordName;
    std::string mode;  // "RO", "WO", "RW" or "?"
    // Numeric parameters only: limits and units (float properties have none).
    float min = 0;
    float max = 0;
    std::string units;
    // On/off items only: the texts of the two states.
    std::string onState;
    std::string offState;

    // The compact crate-side name: the last part of the record name, "V0SET".
    std::string name() const;
    bool readable() const;  // it has a ":Rd" record (or one per bit)
    bool writable() const;  // it has a ":St" record (or one per bit)
};

struct ChannelLayout {
    size_t number = 0;
    std::vector<LayoutItem> parameters;

    // The parameter of this compact name ("V0SET"), or nullptr.
    const LayoutItem *find(const std::string &name) const;
};

struct BoardLayout {
    size_t slot = 0;
    std::string model;
    std::string description;
    size_t numChannels = 0;
    std::string serialNumber;
    std::string firmwareRelease;
    std::vector<LayoutItem> parameters;
    std::vector<ChannelLayout> channels;
};

struct CrateLayout {
    size_t numSlots = 0;
    std::vector<LayoutItem> properties;
    std::vector<BoardLayout> boards;  // occupied slots in ascending order
};

// What the crate map summary and the crate information file say of a board:
// its line "    Slot: 0, Model: A1536, Description: ..., Number of channels:
// 12, Serial Number: 117, Firmware release: 1.4" (IBoard::printBoardInfo).
// Throws std::runtime_error naming what the line lacks.
BoardLayout parseBoardLine(const std::string &line);

// The slot count of the line "  Number of slots  : 4" of the crate map
// summary and the crate information file; nullopt for any other line.
std::optional<size_t> parseSlotCountLine(const std::string &line);

// Removes every item whose record name an earlier item already has, in the
// order of the crate information file: the port gives the second of two
// items named alike ("Fan Speed", "FanSpeed") neither parameter nor record.
void dropItemsNamedAlike(CrateLayout &crate);

// Removes every item that the port gives no records for its texts
// (recordTexts.h): a record name that cannot be one, or a crate-side name
// (which its description shows, but for a status word), units or state
// text that a macro text cannot carry.
void dropItemsWithoutRecords(CrateLayout &crate);

// What a read-only port loads: every item keeps its input records only
// (its mode "RW" becomes "RO"), and an item without one is removed.
// Screens of such a layout have no controls.
void keepInputsOnly(CrateLayout &crate);

// The status word an item of a status kind shows; std::invalid_argument for
// any other kind.
StatusWord statusWordOf(ItemKind kind);
bool isStatusWord(ItemKind kind);

#endif  // MORVANE_CRATE_LAYOUT_H
