// dbDatabase.cpp - making, filling and binding the records at iocInit.
#include "dbDatabase.h"

#include <cstdio>

#include "dbRecordTypes.h"
#include "deviceRegistry.h"

namespace epicsStandin {
namespace {

// Turns the loaded definitions into running records and finds them, or their fields, by name. For
// each definition build makes the record, fills its fields, binds it to a device and then stores
// it; a problem is printed through initError and the work goes on. The vector owns the records in
// load order, while the name map only points at them. resolve splits a name and uses find for the
// record part.
void initError(const std::string &recordName, const std::string &message)
{
    // Flushed first so that output already printed appears ahead of the error when both streams go
    // to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "iocInit: record %s: %s\n", recordName.c_str(), message.c_str());
    std::fflush(stderr);
}

void setLoadedFields(DbRecord &record, const dbStandin::Record &loaded)
{
    // The fields come from a std::map, so they are set in order of their names, not in the order
    // of the database file.
    for (const auto &[name, value] : loaded.fields) {
        Field *field = record.findField(name);
        if (field == nullptr) {
            initError(record.name(),
                      "no field " + name + " in record type " + record.type() + "; ignored");
            continue;
        }
        if (field->access() == FieldAccess::readOnly) {
            initError(record.name(), "field " + name + " can't be set; ignored");
            continue;
        }
        // An empty text means success. After a refusal the field still has its earlier value,
        // which the message quotes.
        const std::string error = field->put(value);
        if (!error.empty()) {
            initError(record.name(), "field " + name + ": " + error + "; left at " + field->text());
        }
    }
}

std::unique_ptr<dbStandin::DeviceSupport> bind(const DbRecord &record)
{
    if (record.deviceType().empty()) {
        initError(record.name(), "no DTYP; the record stays unbound");
        return nullptr;
    }
    DeviceBinding binding =
        bindDevice(record.deviceType(), {record.name(), record.type(), record.link()});
    if (!binding.error.empty()) {
        initError(record.name(), binding.error + "; the record stays unbound");
    }
    return std::move(binding.device);
}

}  // namespace

void Database::build(const std::vector<dbStandin::Record> &loaded)
{
    for (const dbStandin::Record &definition : loaded) {
        std::unique_ptr<DbRecord> record = makeRecord(definition.type, definition.name);
        if (record == nullptr) {
            initError(definition.name, "record type " + definition.type +
                                           " is not supported by the stand-in; left out");
            continue;
        }
        setLoadedFields(*record, definition);
        // Has to follow setLoadedFields, because bind reads the device type and link from the
        // record. A null result is passed on too and leaves the record unbound.
        record->bind(bind(*record));
        // Done before the move below, which empties record. The pointer stays valid as the vector
        // grows, since only the unique_ptr moves and not the record itself.
        byName_.emplace(record->name(), record.get());
        records_.push_back(std::move(record));
    }
}

DbRecord *Database::find(const std::string &name) const
{
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

std::optional<FieldAddress> resolve(const Database &database, const std::string &pvName)
{
    // The last dot separates the field, so "A.B.VAL" means field VAL of record "A.B". A name
    // ending in a dot asks for a field with an empty name, not for VAL.
    const std::size_t dot = pvName.rfind('.');
    const std::string recordName = dot == std::string::npos ? pvName : pvName.substr(0, dot);
    const std::string fieldName = dot == std::string::npos ? "VAL" : pvName.substr(dot + 1);
    DbRecord *record = database.find(recordName);
    if (record == nullptr) {
        return std::nullopt;
    }
    Field *field = record->findField(fieldName);
    if (field == nullptr) {
        return std::nullopt;
    }
    return FieldAddress{record, field};
}

}  // namespace epicsStandin
