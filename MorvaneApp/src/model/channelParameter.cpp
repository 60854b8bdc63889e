// channelParameter.cpp - naming, further properties, reading and writing of
// channel parameters.
#include "channelParameter.h"

#include <cstring>

#include "crateReport.h"
#include "crateSession.h"
#include "naming.h"
#include "wrapperCalls.h"

namespace {

// "S<slot>" separator "C<channel>" separator and the compact name.
std::string channelName(char separator, size_t slot, size_t channel, const std::string &compactName)
{
    std::string name;
    name.reserve(8 + compactName.size());
    name.push_back('S');
    appendPaddedNumber(name, slot);
    name.push_back(separator);
    name.push_back('C');
    appendPaddedNumber(name, channel);
    name.push_back(separator);
    name.append(compactName);
    return name;
}

// A parameter of known type and mode, with its type's properties.
ParameterDescription describedChannelParameter(int32_t handle, size_t slot, size_t channel,
                                               const std::string &param, uint32_t type,
                                               uint32_t mode)
{
    return describeParameter(param, type, mode, [&](const char *property, void *value) {
        getChannelParamProp(handle, slot, channel, param, property, value);
    });
}

}  // namespace

void getChannelParamProp(int32_t handle, size_t slot, size_t channel, const std::string &param,
                         const char *property, void *value)
{
    if (const int result = getChParamProp(handle, slot, channel, param, property, value);
        result != 0) {
        throwWrapperError("CAENHV_GetChParamProp", handle, result);
    }
}

template <typename T>
ChannelParameterBase<T>::ChannelParameterBase(const CrateHandle &h, size_t s, size_t c,
                                              const std::string &p, uint32_t m)
    : handle(h), slot(s), channel(c), param(p), mode(m), modeStr(processMode(m)),
      epicsDesc("'Slot " + std::to_string(s) + ", Ch " + std::to_string(c) + ", " + p + " (" +
                modeStr + ")'")
{
    const std::string compactName = processParamName(param);
    epicsParamName = channelName('_', slot, channel, compactName);
    epicsRecordName = channelName(':', slot, channel, compactName);
}

template <typename T> ChannelParameterBase<T>::~ChannelParameterBase() = default;

template <typename T> T ChannelParameterBase<T>::reportValue(const CrateReadings &readings) const
{
    if (mode != writeOnlyMode) {
        if (const std::optional<T> value = readings.find<T>(slot, channel, param)) {
            return *value;
        }
    }
    return getVal();
}

template <typename T>
void ChannelParameterBase<T>::printInfo(std::ostream &os, const CrateReadings &readings) const
{
    const std::string value = reportedValue([&] { return reportValue(readings); }, getPlace());
    os << "          Param = " << param << ", Mode  = " << modeStr << ", Value = " << value
       << ", epicsParamName = " << epicsParamName << ", epicsRecordName = " << epicsRecordName
       << std::endl;
}

template <typename T> std::string ChannelParameterBase<T>::getPlace() const
{
    return "slot " + std::to_string(slot) + ", channel " + std::to_string(channel) +
           ", parameter '" + param + "'";
}

template <typename T> T ChannelParameterBase<T>::getVal() const
{
    if (mode == writeOnlyMode) {
        return 0;
    }
    const uint16_t channelList[1] = {static_cast<uint16_t>(channel)};
    T value = 0;
    if (const int result = getChParam(handle, slot, param, channelList, 1, &value); result != 0) {
        throwWrapperError("CAENHV_GetChParam", handle, result);
    }
    return value;
}

template <typename T> void ChannelParameterBase<T>::setVal(T value) const
{
    if (mode == readOnlyMode) {
        return;
    }
    const uint16_t channelList[1] = {static_cast<uint16_t>(channel)};
    if (const int result = setChParam(handle, slot, param, channelList, 1, &value); result != 0) {
        throwWrapperError("CAENHV_SetChParam", handle, result);
    }
}

template <typename T> uint32_t ChannelParameterBase<T>::getModeCode() const
{
    return mode;
}

template <typename T> std::string ChannelParameterBase<T>::getMode() const
{
    return modeStr;
}

template <typename T> std::string ChannelParameterBase<T>::getEpicsParamName() const
{
    return epicsParamName;
}

template <typename T> std::string ChannelParameterBase<T>::getEpicsRecordName() const
{
    return epicsRecordName;
}

template <typename T> std::string ChannelParameterBase<T>::getEpicsDesc() const
{
    return epicsDesc;
}

template <typename T> size_t ChannelParameterBase<T>::getSlot() const
{
    return slot;
}

template <typename T> size_t ChannelParameterBase<T>::getChannel() const
{
    return channel;
}

template <typename T> const std::string &ChannelParameterBase<T>::getParam() const
{
    return param;
}

template class ChannelParameterBase<float>;
template class ChannelParameterBase<uint32_t>;
template class ChannelParameterBase<int32_t>;

ChannelParameterNumeric IChannelParameterNumeric::create(const CrateHandle &h, size_t s, size_t c,
                                                         const std::string &p, uint32_t m)
{
    return std::make_shared<IChannelParameterNumeric>(h, s, c, p, m);
}

IChannelParameterNumeric::IChannelParameterNumeric(const CrateHandle &h, size_t s, size_t c,
                                                   const std::string &p, uint32_t m)
    : IChannelParameterNumeric(h, s, c, describedChannelParameter(h, s, c, p, channelNumeric, m))
{}

ChannelParameterNumeric IChannelParameterNumeric::create(const CrateHandle &h, size_t s, size_t c,
                                                         const ParameterDescription &d)
{
    return std::make_shared<IChannelParameterNumeric>(h, s, c, d);
}

IChannelParameterNumeric::IChannelParameterNumeric(const CrateHandle &h, size_t s, size_t c,
                                                   const ParameterDescription &d)
    : ChannelParameterBase<float>(h, s, c, d.name, d.mode), minVal(d.minVal), maxVal(d.maxVal),
      units(processUnits(d.unit, d.exp))
{}

IChannelParameterNumeric::~IChannelParameterNumeric() = default;

void IChannelParameterNumeric::printInfo(std::ostream &os, const CrateReadings &readings) const
{
    const std::string value = reportedValue([&] { return reportValue(readings); }, getPlace());
    os << "          Param = " << param << ", Mode  = " << modeStr << ", Minval = " << minVal
       << ", Maxval = " << maxVal << ", Units = " << units << ", Value = " << value
       << ", epicsParamName = " << epicsParamName << ", epicsRecordName = " << epicsRecordName
       << std::endl;
}

float IChannelParameterNumeric::getMinVal() const
{
    return minVal;
}

float IChannelParameterNumeric::getMaxVal() const
{
    return maxVal;
}

std::string IChannelParameterNumeric::getUnits() const
{
    return units;
}

ChannelParameterOnOff IChannelParameterOnOff::create(const CrateHandle &h, size_t s, size_t c,
                                                     const std::string &p, uint32_t m)
{
    return std::make_shared<IChannelParameterOnOff>(h, s, c, p, m);
}

IChannelParameterOnOff::IChannelParameterOnOff(const CrateHandle &h, size_t s, size_t c,
                                               const std::string &p, uint32_t m)
    : IChannelParameterOnOff(h, s, c, describedChannelParameter(h, s, c, p, channelOnOff, m))
{}

ChannelParameterOnOff IChannelParameterOnOff::create(const CrateHandle &h, size_t s, size_t c,
                                                     const ParameterDescription &d)
{
    return std::make_shared<IChannelParameterOnOff>(h, s, c, d);
}

IChannelParameterOnOff::IChannelParameterOnOff(const CrateHandle &h, size_t s, size_t c,
                                               const ParameterDescription &d)
    : ChannelParameterBase<uint32_t>(h, s, c, d.name, d.mode), onState(d.onState),
      offState(d.offState)
{}

IChannelParameterOnOff::~IChannelParameterOnOff() = default;

void IChannelParameterOnOff::printInfo(std::ostream &os, const CrateReadings &readings) const
{
    const std::string value = reportedValue([&] { return reportValue(readings); }, getPlace());
    os << "          Param = " << param << ", Mode = " << modeStr << ", On state = " << onState
       << ", Off state = " << offState << ", Value = " << value
       << ", epicsParamName = " << epicsParamName << ", epicsRecordName = " << epicsRecordName
       << std::endl;
}

std::string IChannelParameterOnOff::getOnState() const
{
    return onState;
}

std::string IChannelParameterOnOff::getOffState() const
{
    return offState;
}

ChannelParameterChStatus IChannelParameterChStatus::create(const CrateHandle &h, size_t s, size_t c,
                                                           const std::string &p, uint32_t m)
{
    return std::make_shared<IChannelParameterChStatus>(h, s, c, p, m);
}

IChannelParameterChStatus::IChannelParameterChStatus(const CrateHandle &h, size_t s, size_t c,
                                                     const std::string &p, uint32_t m)
    : ChannelParameterBase<uint32_t>(h, s, c, p, m)
{}

IChannelParameterChStatus::~IChannelParameterChStatus() = default;

void IChannelParameterChStatus::printInfo(std::ostream &os, const CrateReadings &readings) const
{
    ChannelParameterBase<uint32_t>::printInfo(os, readings);
}

ChannelParameterBinary IChannelParameterBinary::create(const CrateHandle &h, size_t s, size_t c,
                                                       const std::string &p, uint32_t m)
{
    return std::make_shared<IChannelParameterBinary>(h, s, c, p, m);
}

IChannelParameterBinary::IChannelParameterBinary(const CrateHandle &h, size_t s, size_t c,
                                                 const std::string &p, uint32_t m)
    : ChannelParameterBase<int32_t>(h, s, c, p, m)
{}

IChannelParameterBinary::~IChannelParameterBinary() = default;

void IChannelParameterBinary::printInfo(std::ostream &os, const CrateReadings &readings) const
{
    ChannelParameterBase<int32_t>::printInfo(os, readings);
}
