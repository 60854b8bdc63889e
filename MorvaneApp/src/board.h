// board.h - one board of the crate: what the crate map says of it, its board
// parameters and its channels.
//
// The constructor discovers the board parameters and builds every channel;
// afterwards the board makes no wrapper call of its own and never changes.
#ifndef MORVANE_BOARD_H
#define MORVANE_BOARD_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board_parameter.h"
#include "channel.h"

class IBoard;
using Board = std::shared_ptr<IBoard>;

class IBoard {
public:
    // Throws std::runtime_error when a parameter or channel cannot be built.
    static Board create(int32_t handle, size_t slot, std::string model, std::string description,
                        size_t numChannels, std::string serialNumber, std::string firmwareRelease);
    IBoard(int32_t handle, size_t slot, std::string model, std::string description,
           size_t numChannels, std::string serialNumber, std::string firmwareRelease);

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

private:
    void GetBoardParams();
    void GetBoardChannels();

    int32_t handle;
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
};

#endif  // MORVANE_BOARD_H
