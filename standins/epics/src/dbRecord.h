// dbRecord.h - what every record has: its name and type, the common fields
// (NAME, DESC, SCAN, DTYP, the INP or OUT link, STAT, SEVR, UDF, PROC), its
// lock, its device support and the processing cycle with its alarms.
//
// Records are processed from the scan threads and from the shell: whoever
// reads, puts or processes a record holds its lock() (EPICS's lock set, one
// record each).  Processing calls the device support, which takes the port's
// lock in turn; nothing takes a record's lock while holding a port's.
#ifndef EPICSSTANDIN_DBRECORD_H
#define EPICSSTANDIN_DBRECORD_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dbFields.h"
#include "devSupStandin.h"

namespace epicsStandin {

class DbRecord {
public:
    // linkField is "INP" for input records and "OUT" for output records.
    DbRecord(const char *type, const std::string &name, const char *linkField);
    virtual ~DbRecord() = default;
    DbRecord(const DbRecord &) = delete;
    DbRecord &operator=(const DbRecord &) = delete;

    const std::string &type() const { return type_; }
    const std::string &name() const { return name_; }
    std::mutex &lock() { return lock_; }

    // The fields below need the lock once the IOC runs, except where noted.
    const std::vector<Field> &fields() const { return fields_; }
    Field *findField(const std::string &name);
    // Set from the database file only, so readable without the lock.
    const std::string &deviceType() const { return deviceType_; }
    const std::string &link() const { return link_; }
    epicsUInt16 scan() const { return scan_; }

    // At iocInit, once per record: attaches the device support, or leaves
    // the record unbound (nullptr) in LINK alarm.  A bound output record
    // then reads its value from the driver; when that fails the record keeps
    // its value and stays undefined.
    void bind(std::unique_ptr<dbStandin::DeviceSupport> device);
    bool bound() const { return device_ != nullptr; }

    // A put from the shell or a test: converts and stores the text, then
    // processes the record when the field asks for it (PROC always, VAL of
    // a Passive record).  Returns the reason of a refusal, empty on success.
    std::string put(Field &field, const std::string &text);
    // One processing cycle: the type's read or write, then the alarm.  An
    // unbound record only raises LINK alarm; an undefined value UDF alarm.
    void process();

protected:
    // Adds a field; the reference is for setting its flags right away.
    Field &addField(Field field);
    // The type's step of a processing cycle, with a bound device.
    virtual void transfer() = 0;
    // Output records: reads the value from the driver; true when it came.
    virtual bool readBack() { return false; }
    // Called when the device is bound (bi and bo take the link's mask).
    virtual void deviceBound() {}
    dbStandin::DeviceSupport &device() { return *device_; }

    // Raises an alarm for the cycle under way, keeping the more severe one.
    void raiseAlarm(AlarmStatus status, AlarmSeverity severity);

    template <typename T> bool readDevice(T &value)
    {
        dbStandin::DeviceValue reading = T{};
        if (!device_->read(reading)) {
            return false;
        }
        value = std::get<T>(reading);
        return true;
    }

    epicsUInt8 undefined_ = 1;  // UDF

private:
    std::string type_;
    std::string name_;
    std::mutex lock_;
    std::vector<Field> fields_;
    std::unique_ptr<dbStandin::DeviceSupport> device_;

    std::string description_;
    std::string deviceType_;
    std::string link_;
    epicsUInt16 scan_ = scanPassive;
    epicsUInt16 status_ = alarmUdf;
    epicsUInt16 severity_ = severityInvalid;
    epicsUInt16 newStatus_ = alarmNone;
    epicsUInt16 newSeverity_ = severityNone;
    epicsUInt8 process_ = 0;  // PROC
};

}  // namespace epicsStandin

#endif
