// systemProperty.h - the crate-wide system properties.
//
// Each property reads and writes its value with one synchronous wrapper call
// on the crate's handle; there is no cache.  A write-only property reads as
// the empty value and a read-only one ignores writes, both without a call.
// Results 0, 12 and 17 count as success; any other result throws
// std::runtime_error.  Objects are constant after construction and are used
// on the port's thread one call at a time, so they hold no lock.
#ifndef MORVANE_SYSTEM_PROPERTY_H
#define MORVANE_SYSTEM_PROPERTY_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "crateHandle.h"

class SystemPropertyBase {
public:
    SystemPropertyBase(const CrateHandle &h, const std::string &p, uint32_t m);
    virtual ~SystemPropertyBase();

    std::string getMode() const;
    // The crate's name of the property.
    const std::string &getProp() const { return prop; }
    std::string getEpicsParamName() const;
    std::string getEpicsRecordName() const;
    std::string getEpicsDesc() const;
    // Where the item is, for console lines: "system property 'Temp'".
    std::string getPlace() const;

    // One line of the crate report.
    void printInfo(std::ostream &os) const;

protected:
    CrateHandle handle;
    std::string prop;
    uint32_t mode;
    std::string modeStr;
    std::string epicsParamName;
    std::string epicsRecordName;
    std::string epicsDesc;
};

class ISystemPropertyString;
class ISystemPropertyFloat;
class ISystemPropertyInteger;
using SystemPropertyString = std::shared_ptr<ISystemPropertyString>;
using SystemPropertyFloat = std::shared_ptr<ISystemPropertyFloat>;

// Type code 0; reads at most 4096 bytes of text from the crate.
class ISystemPropertyString : public SystemPropertyBase {
public:
    static SystemPropertyString create(const CrateHandle &h, const std::string &p, uint32_t m);
    ISystemPropertyString(const CrateHandle &h, const std::string &p, uint32_t m);
    ~ISystemPropertyString() override;

    std::string getVal() const;
    void setVal(const std::string &value) const;
};

// Type code 1.
class ISystemPropertyFloat : public SystemPropertyBase {
public:
    static SystemPropertyFloat create(const CrateHandle &h, const std::string &p, uint32_t m);
    ISystemPropertyFloat(const CrateHandle &h, const std::string &p, uint32_t m);
    ~ISystemPropertyFloat() override;

    float getVal() const;
    void setVal(float value) const;
};

// Type codes 2 to 6, seen as signed 32-bit whatever the crate's width.
class ISystemPropertyInteger : public SystemPropertyBase {
public:
    ISystemPropertyInteger(const CrateHandle &h, const std::string &p, uint32_t m);
    ~ISystemPropertyInteger() override;

    virtual int32_t getVal() const = 0;
    virtual void setVal(int32_t value) const = 0;
};

// An integer property of the crate's width T: reads widen T to signed 32-bit
// (bits of an unsigned 32-bit value unchanged), writes keep the low bits.
// Instantiated for uint16_t (code 2), uint32_t (3), int16_t (4), int32_t (5)
// and uint8_t (6).
template <typename T> class ISystemPropertyIntegerTemplate : public ISystemPropertyInteger {
public:
    static std::shared_ptr<ISystemPropertyIntegerTemplate<T>>
    create(const CrateHandle &h, const std::string &p, uint32_t m);
    ISystemPropertyIntegerTemplate(const CrateHandle &h, const std::string &p, uint32_t m);
    ~ISystemPropertyIntegerTemplate() override;

    int32_t getVal() const override;
    void setVal(int32_t value) const override;
};

extern template class ISystemPropertyIntegerTemplate<uint16_t>;
extern template class ISystemPropertyIntegerTemplate<uint32_t>;
extern template class ISystemPropertyIntegerTemplate<int16_t>;
extern template class ISystemPropertyIntegerTemplate<int32_t>;
extern template class ISystemPropertyIntegerTemplate<uint8_t>;

#endif  // MORVANE_SYSTEM_PROPERTY_H
