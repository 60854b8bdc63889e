// channelParameter.h - the parameters of one channel of a board.
//
// A parameter reads and writes its value with one synchronous wrapper call on
// the crate's handle for its slot and channel; there is no cache and no range
// check.  A write-only parameter reads as 0 and a read-only one ignores
// writes, both without a call.  Only result 0 counts as success; any other
// result throws std::runtime_error.  The numeric and on/off constructors ask
// the crate for their limits, units or state texts and throw when that
// fails.  Objects are constant after construction and hold no lock.
#ifndef MORVANE_CHANNEL_PARAMETER_H
#define MORVANE_CHANNEL_PARAMETER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "channelDescription.h"
#include "crateHandle.h"
#include "crateReadings.h"

// Instantiated for float (numeric), uint32_t (on/off, status) and int32_t
// (binary).
// One property ("Type", "Mode", "Minval", ...) of a channel parameter, into
// value; throws std::runtime_error when the crate refuses it.
void getChannelParamProp(int32_t handle, size_t slot, size_t channel, const std::string &param,
                         const char *property, void *value);

template <typename T> class ChannelParameterBase {
public:
    ChannelParameterBase(const CrateHandle &h, size_t s, size_t c, const std::string &p,
                         uint32_t m);
    virtual ~ChannelParameterBase();

    // One line of the crate report, with the value from readings when it is
    // there, else read from the crate.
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
    size_t getChannel() const;
    // The crate-side name: "V0Set".
    const std::string &getParam() const;

protected:
    // The value from readings when it is there, else from the crate.
    T reportValue(const CrateReadings &readings) const;

    CrateHandle handle;
    size_t slot;
    size_t channel;
    std::string param;
    uint32_t mode;
    std::string modeStr;
    std::string epicsParamName;
    std::string epicsRecordName;
    std::string epicsDesc;
};

extern template class ChannelParameterBase<float>;
extern template class ChannelParameterBase<uint32_t>;
extern template class ChannelParameterBase<int32_t>;

class IChannelParameterNumeric;
class IChannelParameterOnOff;
class IChannelParameterChStatus;
class IChannelParameterBinary;
using ChannelParameterNumeric = std::shared_ptr<IChannelParameterNumeric>;
using ChannelParameterOnOff = std::shared_ptr<IChannelParameterOnOff>;
using ChannelParameterChStatus = std::shared_ptr<IChannelParameterChStatus>;
using ChannelParameterBinary = std::shared_ptr<IChannelParameterBinary>;

// Type code 0: a float with limits and a unit.
class IChannelParameterNumeric : public ChannelParameterBase<float> {
public:
    static ChannelParameterNumeric create(const CrateHandle &h, size_t s, size_t c,
                                          const std::string &p, uint32_t m);
    // From what discovery learnt: no call to the crate.
    static ChannelParameterNumeric create(const CrateHandle &h, size_t s, size_t c,
                                          const ParameterDescription &d);
    IChannelParameterNumeric(const CrateHandle &h, size_t s, size_t c, const std::string &p,
                             uint32_t m);
    IChannelParameterNumeric(const CrateHandle &h, size_t s, size_t c,
                             const ParameterDescription &d);
    ~IChannelParameterNumeric() override;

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
class IChannelParameterOnOff : public ChannelParameterBase<uint32_t> {
public:
    static ChannelParameterOnOff create(const CrateHandle &h, size_t s, size_t c,
                                        const std::string &p, uint32_t m);
    static ChannelParameterOnOff create(const CrateHandle &h, size_t s, size_t c,
                                        const ParameterDescription &d);
    IChannelParameterOnOff(const CrateHandle &h, size_t s, size_t c, const std::string &p,
                           uint32_t m);
    IChannelParameterOnOff(const CrateHandle &h, size_t s, size_t c, const ParameterDescription &d);
    ~IChannelParameterOnOff() override;

    void printInfo(std::ostream &os, const CrateReadings &readings) const override;
    std::string getOnState() const;
    std::string getOffState() const;

private:
    std::string onState;
    std::string offState;
};

// Type code 2: the channel's status word.
class IChannelParameterChStatus : public ChannelParameterBase<uint32_t> {
public:
    static ChannelParameterChStatus create(const CrateHandle &h, size_t s, size_t c,
                                           const std::string &p, uint32_t m);
    IChannelParameterChStatus(const CrateHandle &h, size_t s, size_t c, const std::string &p,
                              uint32_t m);
    ~IChannelParameterChStatus() override;

    void printInfo(std::ostream &os, const CrateReadings &readings) const override;
};

// Type code 4: a plain signed 32-bit value.
class IChannelParameterBinary : public ChannelParameterBase<int32_t> {
public:
    static ChannelParameterBinary create(const CrateHandle &h, size_t s, size_t c,
                                         const std::string &p, uint32_t m);
    IChannelParameterBinary(const CrateHandle &h, size_t s, size_t c, const std::string &p,
                            uint32_t m);
    ~IChannelParameterBinary() override;

    void printInfo(std::ostream &os, const CrateReadings &readings) const override;
};

#endif  // MORVANE_CHANNEL_PARAMETER_H
