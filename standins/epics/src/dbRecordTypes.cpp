// dbRecordTypes.cpp - what each record type does when it processes.
//
// Inputs read their value from the device; outputs write theirs, after
// clamping it to DRVL..DRVH when DRVH > DRVL (ao, longout), and read it back
// once at iocInit.  An output whose value is still undefined writes nothing.
// bi and bo work on the raw value RVAL under MASK (the link's mask):
// bi: RVAL = read value & MASK, VAL = (RVAL != 0);
// bo: RVAL = VAL ? MASK : 0, written with MASK.
// With MASK 0 (no mask) RVAL is the whole read value, and VAL itself.
#include "dbRecordTypes.h"

#include <functional>
#include <map>

namespace epicsStandin {
namespace {

// Defines the record types as subclasses of DbRecord, and the table from which makeRecord creates
// them by name. Each constructor registers fields that point at the object's own members, and
// transfer() then moves the value between those members and the device. The undefined_ flag links
// the steps: a successful input read clears it, as does a put of VAL or a successful readBack() at
// binding, and outputs write nothing while it is set.
constexpr std::size_t unitsSize = 15;
constexpr std::size_t stateNameSize = 25;
constexpr std::size_t stringValueSize = 39;  // 40 characters with the NUL

// The limits count only when high is above low, so the defaults 0 and 0 mean no limit: 12 stays
// 12. With 0 and 10 it becomes 10. Equal limits such as 5 and 5 do not pin the value either.
template <typename T> T clamped(T value, T low, T high)
{
    if (high > low) {
        return value < low ? low : (value > high ? high : value);
    }
    return value;
}

// Analog input. EGU, LOPR, HOPR and PREC are only stored; they take no part in the transfer.
class AiRecord : public DbRecord {
public:
    explicit AiRecord(const std::string &name) : DbRecord("ai", name, "INP")
    {
        addField(Field::doubleFloat("VAL", value_)).processPassive().basic();
        addField(Field::string("EGU", units_, unitsSize));
        addField(Field::doubleFloat("LOPR", low_));
        addField(Field::doubleFloat("HOPR", high_));
        addField(Field::shortInt("PREC", precision_));
    }

private:
    void transfer() override
    {
        // readDevice assigns only on success, so a failed read keeps the last value and the state
        // of undefined_, and only the alarm tells that the value is old.
        if (!readDevice(value_)) {
            raiseAlarm(alarmRead, severityInvalid);
            return;
        }
        undefined_ = 0;
    }

    double value_ = 0, low_ = 0, high_ = 0;
    std::string units_;
    epicsInt16 precision_ = 0;
};

// Analog output: the only floating-point type with drive limits.
class AoRecord : public DbRecord {
public:
    explicit AoRecord(const std::string &name) : DbRecord("ao", name, "OUT")
    {
        addField(Field::doubleFloat("VAL", value_)).processPassive().basic();
        addField(Field::string("EGU", units_, unitsSize));
        addField(Field::doubleFloat("LOPR", low_));
        addField(Field::doubleFloat("HOPR", high_));
        addField(Field::doubleFloat("DRVL", driveLow_));
        addField(Field::doubleFloat("DRVH", driveHigh_));
        addField(Field::shortInt("PREC", precision_));
    }

private:
    void transfer() override
    {
        // Returns without raising an alarm; process() sees the flag afterwards and raises UDF
        // itself.
        if (undefined_ != 0) {
            return;
        }
        // The clamped value is stored back, so VAL shows what is sent: with limits 0 and 10, a put
        // of 12 leaves VAL at 10.
        value_ = clamped(value_, driveLow_, driveHigh_);
        if (!device().write(value_)) {
            raiseAlarm(alarmWrite, severityInvalid);
        }
    }
    // The value read is not clamped; the limits apply from the next processing on. The caller,
    // bind(), clears undefined_ on success.
    bool readBack() override { return readDevice(value_); }

    double value_ = 0, low_ = 0, high_ = 0, driveLow_ = 0, driveHigh_ = 0;
    std::string units_;
    epicsInt16 precision_ = 0;
};

// The fields that bi and bo share.
class TwoStateRecord : public DbRecord {
public:
    TwoStateRecord(const char *type, const std::string &name, const char *linkField)
        : DbRecord(type, name, linkField)
    {
        addField(Field::twoState("VAL", value_, zeroName_, oneName_)).processPassive().basic();
        addField(Field::ulongInt("RVAL", raw_));
        addField(Field::ulongInt("MASK", mask_));
        addField(Field::string("ZNAM", zeroName_, stateNameSize));
        addField(Field::string("ONAM", oneName_, stateNameSize));
    }

protected:
    void deviceBound() override
    {
        // A nonzero mask from the device replaces a MASK set in the database file; a zero one
        // leaves the file's value in force.
        if (device().mask() != 0) {
            mask_ = device().mask();
        }
    }
    // The raw value came from the device: RVAL and VAL follow it.
    void takeRaw(epicsUInt32 raw)
    {
        // With mask 4, a raw 6 gives RVAL 4 and VAL 1, and a raw 3 gives 0 and 0. Without a mask,
        // 3 gives RVAL 3 and VAL 1.
        raw_ = mask_ != 0 ? raw & mask_ : raw;
        value_ = raw_ != 0 ? 1 : 0;
    }

    epicsUInt16 value_ = 0;
    epicsUInt32 raw_ = 0;
    epicsUInt32 mask_ = 0;
    std::string zeroName_, oneName_;
};

class BiRecord : public TwoStateRecord {
public:
    explicit BiRecord(const std::string &name) : TwoStateRecord("bi", name, "INP") {}

private:
    void transfer() override
    {
        // Read into a local, so a failure leaves RVAL and VAL untouched. Its type matters:
        // readDevice uses it to choose the kind of value requested from the device.
        epicsUInt32 raw = 0;
        if (!readDevice(raw)) {
            raiseAlarm(alarmRead, severityInvalid);
            return;
        }
        takeRaw(raw);
        undefined_ = 0;
    }
};

class BoRecord : public TwoStateRecord {
public:
    explicit BoRecord(const std::string &name) : TwoStateRecord("bo", name, "OUT") {}

private:
    void transfer() override
    {
        if (undefined_ != 0) {
            return;
        }
        // RVAL is rebuilt from VAL in each cycle, so a value put into RVAL is never what gets
        // written. With mask 16, VAL 1 sends 16 and VAL 0 sends 0; without a mask VAL itself is
        // sent.
        raw_ = mask_ != 0 ? (value_ != 0 ? mask_ : 0) : value_;
        if (!device().write(raw_)) {
            raiseAlarm(alarmWrite, severityInvalid);
        }
    }
    bool readBack() override
    {
        epicsUInt32 raw = 0;
        if (!readDevice(raw)) {
            return false;
        }
        // Sets VAL along with RVAL, so the next processing sends the state the driver reported and
        // not the initial 0.
        takeRaw(raw);
        return true;
    }
};

// Integer counterpart of AiRecord, with the same handling of failed reads but no PREC.
class LonginRecord : public DbRecord {
public:
    explicit LonginRecord(const std::string &name) : DbRecord("longin", name, "INP")
    {
        addField(Field::longInt("VAL", value_)).processPassive().basic();
        addField(Field::string("EGU", units_, unitsSize));
        addField(Field::longInt("LOPR", low_));
        addField(Field::longInt("HOPR", high_));
    }

private:
    void transfer() override
    {
        if (!readDevice(value_)) {
            raiseAlarm(alarmRead, severityInvalid);
            return;
        }
        undefined_ = 0;
    }

    epicsInt32 value_ = 0, low_ = 0, high_ = 0;
    std::string units_;
};

// Integer counterpart of AoRecord: undefined values are held back, and the drive limits work
// alike.
class LongoutRecord : public DbRecord {
public:
    explicit LongoutRecord(const std::string &name) : DbRecord("longout", name, "OUT")
    {
        addField(Field::longInt("VAL", value_)).processPassive().basic();
        addField(Field::string("EGU", units_, unitsSize));
        addField(Field::longInt("LOPR", low_));
        addField(Field::longInt("HOPR", high_));
        addField(Field::longInt("DRVL", driveLow_));
        addField(Field::longInt("DRVH", driveHigh_));
    }

private:
    void transfer() override
    {
        if (undefined_ != 0) {
            return;
        }
        // Signed limits work too: with -10 and 10, a value of -20 becomes -10 in VAL before it is
        // written.
        value_ = clamped(value_, driveLow_, driveHigh_);
        if (!device().write(value_)) {
            raiseAlarm(alarmWrite, severityInvalid);
        }
    }
    bool readBack() override { return readDevice(value_); }

    epicsInt32 value_ = 0, low_ = 0, high_ = 0, driveLow_ = 0, driveHigh_ = 0;
    std::string units_;
};

class StringinRecord : public DbRecord {
public:
    explicit StringinRecord(const std::string &name) : DbRecord("stringin", name, "INP")
    {
        addField(Field::string("VAL", value_, stringValueSize)).processPassive().basic();
    }

private:
    void transfer() override
    {
        if (!readDevice(value_)) {
            raiseAlarm(alarmRead, severityInvalid);
            return;
        }
        undefined_ = 0;
    }

    std::string value_;
};

// Text output without limits or mask. Only undefined_ holds a write back, so an empty text that
// was put into VAL is written like any other.
class StringoutRecord : public DbRecord {
public:
    explicit StringoutRecord(const std::string &name) : DbRecord("stringout", name, "OUT")
    {
        addField(Field::string("VAL", value_, stringValueSize)).processPassive().basic();
    }

private:
    void transfer() override
    {
        if (undefined_ != 0) {
            return;
        }
        if (!device().write(value_)) {
            raiseAlarm(alarmWrite, severityInvalid);
        }
    }
    bool readBack() override { return readDevice(value_); }

    std::string value_;
};

// Gives the constructors a common function signature, since a constructor's address cannot be
// stored in the table.
template <typename R> std::unique_ptr<DbRecord> make(const std::string &name)
{
    return std::make_unique<R>(name);
}

}  // namespace

// Matches the type name exactly and returns nullptr for an unknown one, so callers must test the
// result, which they own. A new record type needs an entry here besides its class.
std::unique_ptr<DbRecord> makeRecord(const std::string &type, const std::string &name)
{
    using Maker = std::unique_ptr<DbRecord> (*)(const std::string &);
    static const std::map<std::string, Maker> makers = {{"ai", make<AiRecord>},
                                                        {"ao", make<AoRecord>},
                                                        {"bi", make<BiRecord>},
                                                        {"bo", make<BoRecord>},
                                                        {"longin", make<LonginRecord>},
                                                        {"longout", make<LongoutRecord>},
                                                        {"stringin", make<StringinRecord>},
                                                        {"stringout", make<StringoutRecord>}};
    const auto found = makers.find(type);
    return found == makers.end() ? nullptr : found->second(name);
}

}  // namespace epicsStandin
