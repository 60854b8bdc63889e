// dbRecord.cpp - the common fields and the processing cycle.
#include "dbRecord.h"

namespace epicsStandin {
namespace {

// Implements what the record types share: the common fields, the binding of device support, puts
// and the processing cycle. A put stores text through a Field into the record's member and may
// then call process(), which runs the type's transfer() and publishes the resulting alarm in STAT
// and SEVR.
constexpr std::size_t descriptionSize = 40;
constexpr std::size_t deviceTypeSize = 40;
constexpr std::size_t linkSize = 255;

}  // namespace

DbRecord::DbRecord(const char *type, const std::string &name, const char *linkField)
    : type_(type), name_(name)
{
    addField(Field::string("NAME", name_, name_.size(), FieldAccess::readOnly)).basic();
    addField(Field::string("DESC", description_, descriptionSize)).basic();
    addField(Field::menu("SCAN", scan_, scanMenu(), FieldAccess::loadOnly));
    addField(Field::string("DTYP", deviceType_, deviceTypeSize, FieldAccess::loadOnly));
    addField(Field::string(linkField, link_, linkSize, FieldAccess::loadOnly));
    addField(Field::menu("STAT", status_, alarmStatusMenu(), FieldAccess::readOnly)).basic();
    addField(Field::menu("SEVR", severity_, alarmSeverityMenu(), FieldAccess::readOnly)).basic();
    addField(Field::uchar("UDF", undefined_));
    addField(Field::uchar("PROC", process_)).processPassive();
}

Field &DbRecord::addField(Field field)
{
    // Another addField may reallocate the vector, which ends the life of the returned reference.
    fields_.push_back(std::move(field));
    return fields_.back();
}

Field *DbRecord::findField(const std::string &name)
{
    for (Field &field : fields_) {
        if (field.name() == name) {
            return &field;
        }
    }
    return nullptr;
}

void DbRecord::bind(std::unique_ptr<dbStandin::DeviceSupport> device)
{
    device_ = std::move(device);
    if (device_ == nullptr) {
        status_ = alarmLink;
        severity_ = severityInvalid;
        return;
    }
    // Must precede readBack(): bo masks the value it reads with the mask set here.
    deviceBound();
    if (readBack()) {
        undefined_ = 0;
        status_ = alarmNone;
        severity_ = severityNone;
    }
}

std::string DbRecord::put(Field &field, const std::string &text)
{
    if (field.access() != FieldAccess::writable) {
        return "field " + field.name() + " can't be written";
    }
    const std::string error = field.put(text);
    if (!error.empty()) {
        return error;
    }
    // Cleared before processing, otherwise an output's transfer() would skip the write.
    if (field.name() == "VAL") {
        undefined_ = 0;
    }
    if (field.name() == "PROC" || (field.processesOnPut() && scan_ == scanPassive)) {
        process();
    }
    return "";
}

void DbRecord::process()
{
    newStatus_ = alarmNone;
    newSeverity_ = severityNone;
    if (device_ == nullptr) {
        raiseAlarm(alarmLink, severityInvalid);
    } else {
        transfer();
    }
    // Checked after transfer(), since a successful read clears undefined_.
    if (undefined_ != 0) {
        raiseAlarm(alarmUdf, severityInvalid);
    }
    status_ = newStatus_;
    severity_ = newSeverity_;
    process_ = 0;
}

void DbRecord::raiseAlarm(AlarmStatus status, AlarmSeverity severity)
{
    // On equal severity the first alarm stays: a failed read of an undefined input shows READ, not
    // UDF.
    if (severity > newSeverity_) {
        newStatus_ = status;
        newSeverity_ = severity;
    }
}

}  // namespace epicsStandin
