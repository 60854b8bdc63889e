// systemProperty.cpp - naming, reading and writing of system properties.
#include "systemProperty.h"

#include <array>
#include <cstring>

#include "crateSession.h"
#include "naming.h"
#include "wrapperCalls.h"

namespace {

// Longest text the crate may answer for a string property, NUL included.
constexpr size_t maxPropertyText = 4096;

// Results 12 ("get property not implemented") and 17 ("not gettable")
// count as success for system properties.
bool succeeded(int result)
{
    return result == 0 || result == 12 || result == 17;
}

}  // namespace

SystemPropertyBase::SystemPropertyBase(const CrateHandle &h, const std::string &p, uint32_t m)
    : handle(h), prop(p), mode(m), modeStr(processMode(m)),
      epicsDesc("'Chassis, " + p + " (" + modeStr + ")'")
{
    const std::string compactName = processParamName(prop);
    epicsParamName = "C_" + compactName;
    epicsRecordName = "C:" + compactName;
}

SystemPropertyBase::~SystemPropertyBase() = default;

std::string SystemPropertyBase::getMode() const
{
    return modeStr;
}

std::string SystemPropertyBase::getEpicsParamName() const
{
    return epicsParamName;
}

std::string SystemPropertyBase::getEpicsRecordName() const
{
    return epicsRecordName;
}

std::string SystemPropertyBase::getEpicsDesc() const
{
    return epicsDesc;
}

std::string SystemPropertyBase::getPlace() const
{
    return "system property '" + prop + "'";
}

void SystemPropertyBase::printInfo(std::ostream &os) const
{
    os << "      Name = " << prop << ", Handle = " << handle << ", Mode = " << modeStr
       << ", epicsParamName = " << epicsParamName << ", epicsRecordName = " << epicsRecordName
       << std::endl;
}

SystemPropertyString ISystemPropertyString::create(const CrateHandle &h, const std::string &p,
                                                   uint32_t m)
{
    return std::make_shared<ISystemPropertyString>(h, p, m);
}

ISystemPropertyString::ISystemPropertyString(const CrateHandle &h, const std::string &p, uint32_t m)
    : SystemPropertyBase(h, p, m)
{}

ISystemPropertyString::~ISystemPropertyString() = default;

std::string ISystemPropertyString::getVal() const
{
    if (mode == writeOnlyMode) {
        return "";
    }
    std::array<char, maxPropertyText> text{};
    if (const int result = getSysProp(handle, prop, text.data()); !succeeded(result)) {
        throwWrapperError("CAENHV_GetSysProp", handle, result);
    }
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

void ISystemPropertyString::setVal(const std::string &value) const
{
    if (mode == readOnlyMode) {
        return;
    }
    // A writable copy, its NUL included.
    std::string text(value);
    if (const int result = setSysProp(handle, prop, text.data()); !succeeded(result)) {
        throwWrapperError("CAENHV_SetSysProp", handle, result);
    }
}

SystemPropertyFloat ISystemPropertyFloat::create(const CrateHandle &h, const std::string &p,
                                                 uint32_t m)
{
    return std::make_shared<ISystemPropertyFloat>(h, p, m);
}

ISystemPropertyFloat::ISystemPropertyFloat(const CrateHandle &h, const std::string &p, uint32_t m)
    : SystemPropertyBase(h, p, m)
{}

ISystemPropertyFloat::~ISystemPropertyFloat() = default;

float ISystemPropertyFloat::getVal() const
{
    if (mode == writeOnlyMode) {
        return 0.0f;
    }
    float value = 0.0f;
    if (const int result = getSysProp(handle, prop, &value); !succeeded(result)) {
        throwWrapperError("CAENHV_GetSysProp", handle, result);
    }
    return value;
}

void ISystemPropertyFloat::setVal(float value) const
{
    if (mode == readOnlyMode) {
        return;
    }
    if (const int result = setSysProp(handle, prop, &value); !succeeded(result)) {
        throwWrapperError("CAENHV_SetSysProp", handle, result);
    }
}

ISystemPropertyInteger::ISystemPropertyInteger(const CrateHandle &h, const std::string &p,
                                               uint32_t m)
    : SystemPropertyBase(h, p, m)
{}

ISystemPropertyInteger::~ISystemPropertyInteger() = default;

template <typename T>
std::shared_ptr<ISystemPropertyIntegerTemplate<T>>
ISystemPropertyIntegerTemplate<T>::create(const CrateHandle &h, const std::string &p, uint32_t m)
{
    return std::make_shared<ISystemPropertyIntegerTemplate<T>>(h, p, m);
}

template <typename T>
ISystemPropertyIntegerTemplate<T>::ISystemPropertyIntegerTemplate(const CrateHandle &h,
                                                                  const std::string &p, uint32_t m)
    : ISystemPropertyInteger(h, p, m)
{}

template <typename T>
ISystemPropertyIntegerTemplate<T>::~ISystemPropertyIntegerTemplate() = default;

template <typename T> int32_t ISystemPropertyIntegerTemplate<T>::getVal() const
{
    if (mode == writeOnlyMode) {
        return 0;
    }
    T value = 0;
    if (const int result = getSysProp(handle, prop, &value); !succeeded(result)) {
        throwWrapperError("CAENHV_GetSysProp", handle, result);
    }
    return static_cast<int32_t>(value);
}

template <typename T> void ISystemPropertyIntegerTemplate<T>::setVal(int32_t value) const
{
    if (mode == readOnlyMode) {
        return;
    }
    T narrowed = static_cast<T>(value);
    if (const int result = setSysProp(handle, prop, &narrowed); !succeeded(result)) {
        throwWrapperError("CAENHV_SetSysProp", handle, result);
    }
}

template class ISystemPropertyIntegerTemplate<uint16_t>;
template class ISystemPropertyIntegerTemplate<uint32_t>;
template class ISystemPropertyIntegerTemplate<int16_t>;
template class ISystemPropertyIntegerTemplate<int32_t>;
template class ISystemPropertyIntegerTemplate<uint8_t>;
