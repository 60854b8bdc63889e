// boardCommand.h - whole-board commands: one write sets Pw, V0Set or I0Set
// of every channel of a board.
//
// A write is one CAENHV_SetChParam on the crate's handle with the board's
// full channel list and the value once per channel (float for numeric
// settings, 32-bit unsigned for Pw); the crate applies all or none.  A
// refusal throws std::runtime_error("CAENHV_SetChParam failed: <wrapper
// text>").  The commands are write-only: a read answers 0 without a call,
// as the model's write-only parameters do.  A numeric value outside the
// range that every channel of the board accepts is refused before the call
// (checkValue), since nothing clamps it: their ao records have no DRVL and
// DRVH, so that a typo cannot become a limit sent to a whole board.
// Objects are constant after construction and hold no lock; they
// offer what the driver's record generation and dispatch ask of a numeric
// or on/off parameter.
#ifndef MORVANE_BOARD_COMMAND_H
#define MORVANE_BOARD_COMMAND_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boardCommandPlan.h"
#include "crateHandle.h"

// Instantiated for float (V0Set, I0Set) and uint32_t (Pw).
template <typename T> class BoardCommandBase {
public:
    BoardCommandBase(const CrateHandle &h, BoardCommandPlan p);
    virtual ~BoardCommandBase();

    T getVal() const;
    void setVal(T value) const;

    std::string getMode() const;
    std::string getEpicsParamName() const;
    std::string getEpicsRecordName() const;
    std::string getEpicsDesc() const;
    // Where the command is, for console lines: "slot 3, all channels,
    // parameter 'V0Set'".
    std::string getPlace() const;

protected:
    CrateHandle handle;
    BoardCommandPlan plan;
    std::vector<uint16_t> channelList;
};

extern template class BoardCommandBase<float>;
extern template class BoardCommandBase<uint32_t>;

class IBoardCommandNumeric;
class IBoardCommandOnOff;
using BoardCommandNumeric = std::shared_ptr<IBoardCommandNumeric>;
using BoardCommandOnOff = std::shared_ptr<IBoardCommandOnOff>;

class IBoardCommandNumeric : public BoardCommandBase<float> {
public:
    static BoardCommandNumeric create(const CrateHandle &h, BoardCommandPlan p);
    IBoardCommandNumeric(const CrateHandle &h, BoardCommandPlan p);
    ~IBoardCommandNumeric() override;

    // The range every channel of the board accepts.
    float getMinVal() const;
    float getMaxVal() const;
    // Throws std::runtime_error("value not sent: outside the channels'
    // common range [0, 3000]") for a value outside that range, NaN and the
    // infinities included.
    void checkValue(double value) const;
    std::string getUnits() const;
};

class IBoardCommandOnOff : public BoardCommandBase<uint32_t> {
public:
    static BoardCommandOnOff create(const CrateHandle &h, BoardCommandPlan p);
    IBoardCommandOnOff(const CrateHandle &h, BoardCommandPlan p);
    ~IBoardCommandOnOff() override;

    const std::string &getOnState() const;
    const std::string &getOffState() const;
};

struct BoardCommands {
    std::vector<BoardCommandOnOff> onOffs;      // Pw
    std::vector<BoardCommandNumeric> numerics;  // V0Set, I0Set
};

// The commands of boardCommandPlans(board) on the crate's handle.
BoardCommands makeBoardCommands(const CrateHandle &handle, const BoardLayout &board);

#endif  // MORVANE_BOARD_COMMAND_H
