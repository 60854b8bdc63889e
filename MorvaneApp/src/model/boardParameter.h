// boardParameter.h - the parameters of a board as a whole (not of a channel).
//
// A parameter reads and writes its value with one synchronous wrapper call on
// the crate's handle for its board's slot; there is no cache and no range
// check.  A write-only parameter reads as 0 and a read-only one ignores
// writes, both without a call.  Only result 0 counts as success; any other
// result throws std::runtime_error.  The numeric and on/off constructors ask
// the crate for their limits, units or state texts and throw when that
// fails.  Objects are constant after construction and hold no lock.
#ifndef MORVANE_BOARD_PARAMETER_H
#define MORVANE_BOARD_PARAMETER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "channelDescription.h"
#include "crateHandle.h"
#include "crateReadings.h"

// One property ("Type", "Mode", "Minval", ...) of a board parameter, into
// value; throws std::runtime_error when the crate refuses it.
void getBoardParamProp(int32_t handle, size_t slot, const std::string &param, const char *property,
                       void *value);

// Instantiated for float (numeric) and uint32_t (on/off and status words).
template <typename T> class BoardParameterBase {
public:
    BoardParameterBase(const CrateHandle &h, size_t s, const std::string &p, uint32_t m);
    virtual ~BoardParameterBase();

    // One line of the crate report; this one reads the value from the crate.
    // One line of the crate report; a value is taken from readings when it
    // is there, else read from the crate.
    virtual void printInfo(std::ostream &os, const CrateReadings &readings) const;
    virtual T getVal() const;
    virtual void setVal(T value) const;

    std::string getMode() const;
    // 0 read-only, 1 write-only, 2 read-write, as the crate reports it.
    uint32_t getModeCode() const;
    std::string getEpicsParamName() const;
    std::string getEpicsRecordName() const;
    std::string getEpicsDesc() const;
    // Where the item is, for console lines: "slot 0, parameter 'HVMax'",
    // "slot 0, channel 3, parameter 'V0Set'".
    std::string getPlace() const;
    size_t getSlot() const;
    // The crate-side name: "HVMax".
    const std::string &getParam() const;

protected:
    // The value from readings when it is there, else from the crate.
    T reportValue(const CrateReadings &readings) const;

    CrateHandle handle;
    size_t slot;
    std::string param;
    uint32_t mode;
    std::string modeStr;
    std::string epicsParamName;
    std::string epicsRecordName;
    std::string epicsDesc;
};

extern template class BoardParameterBase<float>;
extern template class BoardParameterBase<uint32_t>;

class IBoardParameterNumeric;
class IBoardParameterOnOff;
class IBoardParameterChStatus;
class IBoardParameterBdStatus;
using BoardParameterNumeric = std::shared_ptr<IBoardParameterNumeric>;
using BoardParameterOnOff = std::shared_ptr<IBoardParameterOnOff>;
using BoardParameterChStatus = std::shared_ptr<IBoardParameterChStatus>;
using BoardParameterBdStatus = std::shared_ptr<IBoardParameterBdStatus>;

// Type code 0: a float with limits and a unit.
class IBoardParameterNumeric : public BoardParameterBase<float> {
public:
    static BoardParameterNumeric create(const CrateHandle &h, size_t s, const std::string &p,
                                        uint32_t m);
    IBoardParameterNumeric(const CrateHandle &h, size_t s, const std::string &p, uint32_t m);
    // From what discovery learnt: no call to the crate.
    static BoardParameterNumeric create(const CrateHandle &h, size_t s,
                                        const ParameterDescription &d);
    IBoardParameterNumeric(const CrateHandle &h, size_t s, const ParameterDescription &d);
    ~IBoardParameterNumeric() override;

    void printInfo(std::ostream &os, const CrateReadings &readings) const override;
    float getMinVal() const;
    float getMaxVal() const;
    std::string getUnits() const;

private:
    float minVal;
    float maxVal;
    std::string units;
};

// Type code 1: a switch with a text for each state.
class IBoardParameterOnOff : public BoardParameterBase<uint32_t> {
public:
    static BoardParameterOnOff create(const CrateHandle &h, size_t s, const std::string &p,
                                      uint32_t m);
    IBoardParameterOnOff(const CrateHandle &h, size_t s, const std::string &p, uint32_t m);
    static BoardParameterOnOff create(const CrateHandle &h, size_t s,
                                      const ParameterDescription &d);
    IBoardParameterOnOff(const CrateHandle &h, size_t s, const ParameterDescription &d);
    ~IBoardParameterOnOff() override;

    void printInfo(std::ostream &os, const CrateReadings &readings) const override;
    const std::string &getOnState() const;
    const std::string &getOffState() const;

private:
    std::string onState;
    std::string offState;
};

// Type code 2: a channel status word of the board.
class IBoardParameterChStatus : public BoardParameterBase<uint32_t> {
public:
    static BoardParameterChStatus create(const CrateHandle &h, size_t s, const std::string &p,
                                         uint32_t m);
    IBoardParameterChStatus(const CrateHandle &h, size_t s, const std::string &p, uint32_t m);
    ~IBoardParameterChStatus() override;
};

// Type code 3: the board's status word.
class IBoardParameterBdStatus : public BoardParameterBase<uint32_t> {
public:
    static BoardParameterBdStatus create(const CrateHandle &h, size_t s, const std::string &p,
                                         uint32_t m);
    IBoardParameterBdStatus(const CrateHandle &h, size_t s, const std::string &p, uint32_t m);
    ~IBoardParameterBdStatus() override;
};

#endif  // MORVANE_BOARD_PARAMETER_H
