// board.h - one board of the crate: what the crate map says of it, its board
// parameters and its channels.
//
// The constructor discovers the board parameters and builds every channel,
// discovering each or, for a board an earlier discovery knows, taking them
// from that description once one channel asked afresh matches it.
// Afterwards the board makes no wrapper call of its own and never changes.
#ifndef MORVANE_BOARD_H
#define MORVANE_BOARD_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "boardParameter.h"
#include "channel.h"
#include "channelDescription.h"
#include "crateHandle.h"

class IBoard;
using Board = std::shared_ptr<IBoard>;

// Where a board's channels come from.
struct ChannelSource {
    // An earlier discovery of a board in this slot; null: discover them all.
    const BoardDescription *known = nullptr;
    // Keep the description of the channels for takeDescription().
    bool keepDescription = false;
};

class IBoard {
public:
    // Throws std::runtime_error when a parameter or channel cannot be built.
    static Board create(const CrateHandle &handle, size_t slot, std::string model,
                        std::string description, size_t numChannels, std::string serialNumber,
                        std::string firmwareRelease);
    static Board create(const CrateHandle &handle, size_t slot, std::string model,
                        std::string description, size_t numChannels, std::string serialNumber,
                        std::string firmwareRelease, const ChannelSource &source);
    IBoard(const CrateHandle &handle, size_t slot, std::string model, std::string description,
           size_t numChannels, std::string serialNumber, std::string firmwareRelease,
           const ChannelSource &source = ChannelSource());
    // Wholly from an earlier discovery: no call to the crate.
    IBoard(const CrateHandle &handle, const BoardDescription &known);

    // The board's line of the crate map summary.
    void printBoardInfo(std::ostream &os) const;
    // The board's block of the crate report; reads the values of status
    // parameters and channel parameters from the crate.
    void printInfo(std::ostream &os, const CrateReadings &readings) const;

    std::vector<BoardParameterNumeric> getBoardParameterNumerics() const;
    std::vector<BoardParameterOnOff> getBoardParameterOnOffs() const;
    std::vector<BoardParameterChStatus> getBoardParameterChStatuses() const;
    std::vector<BoardParameterBdStatus> getBoardParameterBdStatuses() const;
    std::vector<Channel> getChannels() const;
    size_t getSlot() const;
    size_t getNumChannels() const;
    // What the crate map says of the board (no channel descriptions).
    BoardDescription identity() const;
    // Board and channel parameters with objects.
    size_t parameterCount() const;
    // True when the channels came from the known description.
    bool channelsFromKnown() const;
    // The board as the crate map shows it, with its channels' description
    // when it was kept; nullopt when it was not, or when the crate refused
    // a channel's listing (such a board must be discovered again).
    std::optional<BoardDescription> takeDescription();

private:
    void GetBoardParams();
    void GetBoardChannels(const ChannelSource &source);
    void addBoardParameter(const ParameterDescription &d);
    bool takeKnownChannels(const BoardDescription &known);

    CrateHandle handle;
    size_t slot;
    std::string model;
    std::string description;
    size_t numChannels;
    std::string serialNumber;
    std::string firmwareRelease;
    std::vector<BoardParameterNumeric> boardParameterNumerics;
    std::vector<BoardParameterOnOff> boardParameterOnOffs;
    std::vector<BoardParameterChStatus> boardParameterChStatuses;
    std::vector<BoardParameterBdStatus> boardParameterBdStatuses;
    std::vector<Channel> channels;
    bool channelsFromKnown_ = false;
    bool listingRefused_ = false;
    std::optional<std::vector<ParameterDescription>> boardParameterDescriptions_;
    std::optional<std::vector<ChannelDescription>> channelDescriptions_;
};

#endif  // MORVANE_BOARD_H
