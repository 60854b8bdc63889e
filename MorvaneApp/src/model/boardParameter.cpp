// boardParameter.cpp - naming, further properties, reading and writing of
// board parameters.
#include "boardParameter.h"

#include <cstring>

#include "crateReport.h"
#include "crateSession.h"
#include "naming.h"
#include "wrapperCalls.h"

namespace {

// "S<slot>", the separator and the compact name.
std::string slotName(char separator, size_t slot, const std::string &compactName)
{
    std::string name;
    name.reserve(4 + compactName.size());
    name.push_back('S');
    appendPaddedNumber(name, slot);
    name.push_back(separator);
    name.append(compactName);
    return name;
}

// A parameter of known type and mode, with its type's properties.
ParameterDescription describedBoardParameter(int32_t handle, size_t slot, const std::string &param,
                                             uint32_t type, uint32_t mode)
{
    return describeParameter(param, type, mode, [&](const char *property, void *value) {
        getBoardParamProp(handle, slot, param, property, value);
    });
}

}  // namespace

void getBoardParamProp(int32_t handle, size_t slot, const std::string &param, const char *property,
                       void *value)
{
    if (const int result = getBdParamProp(handle, slot, param, property, value); result != 0) {
        throwWrapperError("CAENHV_GetBdParamProp", handle, result);
    }
}

template <typename T>
BoardParameterBase<T>::BoardParameterBase(const CrateHandle &h, size_t s, const std::string &p,
                                          uint32_t m)
    : handle(h), slot(s), param(p), mode(m), modeStr(processMode(m)),
      epicsDesc("'Slot " + std::to_string(s) + ", " + p + " (" + modeStr + ")'")
{
    const std::string compactName = processParamName(param);
    epicsParamName = slotName('_', slot, compactName);
    epicsRecordName = slotName(':', slot, compactName);
}

template <typename T> BoardParameterBase<T>::~BoardParameterBase() = default;

template <typename T> T BoardParameterBase<T>::reportValue(const CrateReadings &readings) const
{
    if (mode != writeOnlyMode) {
        if (const std::optional<T> value =
                readings.find<T>(slot, CrateReadings::boardLevel, param)) {
            return *value;
        }
    }
    return getVal();
}

template <typename T>
void BoardParameterBase<T>::printInfo(std::ostream &os, const CrateReadings &readings) const
{
    const std::string value = reportedValue([&] { return reportValue(readings); }, getPlace());
    os << "        Param = " << param << ", Mode = " << modeStr << ", Value = " << value
       << ", epicsParamName = " << epicsParamName << ", epicsRecordName = " << epicsRecordName
       << std::endl;
}

template <typename T> std::string BoardParameterBase<T>::getPlace() const
{
    return "slot " + std::to_string(slot) + ", parameter '" + param + "'";
}

template <typename T> T BoardParameterBase<T>::getVal() const
{
    if (mode == writeOnlyMode) {
        return 0;
    }
    const uint16_t slotList[1] = {static_cast<uint16_t>(slot)};
    T value = 0;
    if (const int result = getBdParam(handle, slotList, 1, param, &value); result != 0) {
        throwWrapperError("CAENHV_GetBdParam", handle, result);
    }
    return value;
}

template <typename T> void BoardParameterBase<T>::setVal(T value) const
{
    if (mode == readOnlyMode) {
        return;
    }
    const uint16_t slotList[1] = {static_cast<uint16_t>(slot)};
    if (const int result = setBdParam(handle, slotList, 1, param, &value); result != 0) {
        throwWrapperError("CAENHV_SetBdParam", handle, result);
    }
}

template <typename T> uint32_t BoardParameterBase<T>::getModeCode() const
{
    return mode;
}

template <typename T> std::string BoardParameterBase<T>::getMode() const
{
    return modeStr;
}

template <typename T> std::string BoardParameterBase<T>::getEpicsParamName() const
{
    return epicsParamName;
}

template <typename T> std::string BoardParameterBase<T>::getEpicsRecordName() const
{
    return epicsRecordName;
}

template <typename T> std::string BoardParameterBase<T>::getEpicsDesc() const
{
    return epicsDesc;
}

template <typename T> size_t BoardParameterBase<T>::getSlot() const
{
    return slot;
}

template <typename T> const std::string &BoardParameterBase<T>::getParam() const
{
    return param;
}

template class BoardParameterBase<float>;
template class BoardParameterBase<uint32_t>;

BoardParameterNumeric IBoardParameterNumeric::create(const CrateHandle &h, size_t s,
                                                     const std::string &p, uint32_t m)
{
    return std::make_shared<IBoardParameterNumeric>(h, s, p, m);
}

IBoardParameterNumeric::IBoardParameterNumeric(const CrateHandle &h, size_t s, const std::string &p,
                                               uint32_t m)
    : IBoardParameterNumeric(h, s, describedBoardParameter(h, s, p, boardNumeric, m))
{}

BoardParameterNumeric IBoardParameterNumeric::create(const CrateHandle &h, size_t s,
                                                     const ParameterDescription &d)
{
    return std::make_shared<IBoardParameterNumeric>(h, s, d);
}

IBoardParameterNumeric::IBoardParameterNumeric(const CrateHandle &h, size_t s,
                                               const ParameterDescription &d)
    : BoardParameterBase<float>(h, s, d.name, d.mode), minVal(d.minVal), maxVal(d.maxVal),
      units(processUnits(d.unit, d.exp))
{}

IBoardParameterNumeric::~IBoardParameterNumeric() = default;

void IBoardParameterNumeric::printInfo(std::ostream &os, const CrateReadings &) const
{
    os << "        Param = " << param << ", Mode  = " << modeStr << ", Minval = " << minVal
       << ", Maxval = " << maxVal << ", Units  = " << units
       << ", epicsParamName = " << epicsParamName << ", epicsRecordName = " << epicsRecordName
       << std::endl;
}

float IBoardParameterNumeric::getMinVal() const
{
    return minVal;
}

float IBoardParameterNumeric::getMaxVal() const
{
    return maxVal;
}

std::string IBoardParameterNumeric::getUnits() const
{
    return units;
}

BoardParameterOnOff IBoardParameterOnOff::create(const CrateHandle &h, size_t s,
                                                 const std::string &p, uint32_t m)
{
    return std::make_shared<IBoardParameterOnOff>(h, s, p, m);
}

IBoardParameterOnOff::IBoardParameterOnOff(const CrateHandle &h, size_t s, const std::string &p,
                                           uint32_t m)
    : IBoardParameterOnOff(h, s, describedBoardParameter(h, s, p, boardOnOff, m))
{}

BoardParameterOnOff IBoardParameterOnOff::create(const CrateHandle &h, size_t s,
                                                 const ParameterDescription &d)
{
    return std::make_shared<IBoardParameterOnOff>(h, s, d);
}

IBoardParameterOnOff::IBoardParameterOnOff(const CrateHandle &h, size_t s,
                                           const ParameterDescription &d)
    : BoardParameterBase<uint32_t>(h, s, d.name, d.mode), onState(d.onState), offState(d.offState)
{}

IBoardParameterOnOff::~IBoardParameterOnOff() = default;

void IBoardParameterOnOff::printInfo(std::ostream &os, const CrateReadings &) const
{
    os << "        Param = " << param << ",  Mode = " << modeStr << ",  On state = " << onState
       << ",  Off state = " << offState << ", epicsParamName = " << epicsParamName
       << ", epicsRecordName = " << epicsRecordName << std::endl;
}

const std::string &IBoardParameterOnOff::getOnState() const
{
    return onState;
}

const std::string &IBoardParameterOnOff::getOffState() const
{
    return offState;
}

BoardParameterChStatus IBoardParameterChStatus::create(const CrateHandle &h, size_t s,
                                                       const std::string &p, uint32_t m)
{
    return std::make_shared<IBoardParameterChStatus>(h, s, p, m);
}

IBoardParameterChStatus::IBoardParameterChStatus(const CrateHandle &h, size_t s,
                                                 const std::string &p, uint32_t m)
    : BoardParameterBase<uint32_t>(h, s, p, m)
{}

IBoardParameterChStatus::~IBoardParameterChStatus() = default;

BoardParameterBdStatus IBoardParameterBdStatus::create(const CrateHandle &h, size_t s,
                                                       const std::string &p, uint32_t m)
{
    return std::make_shared<IBoardParameterBdStatus>(h, s, p, m);
}

IBoardParameterBdStatus::IBoardParameterBdStatus(const CrateHandle &h, size_t s,
                                                 const std::string &p, uint32_t m)
    : BoardParameterBase<uint32_t>(h, s, p, m)
{}

IBoardParameterBdStatus::~IBoardParameterBdStatus() = default;
