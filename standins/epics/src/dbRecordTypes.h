// dbRecordTypes.h - the record types of the stand-in: ai, ao, bi, bo,
// longin, longout, stringin and stringout, with the fields their templates
// use.
#ifndef EPICSSTANDIN_DBRECORDTYPES_H
#define EPICSSTANDIN_DBRECORDTYPES_H

#include <memory>
#include <string>

#include "dbRecord.h"

namespace epicsStandin {

// A new record of that type with every field at its default, or nullptr
// for a type the stand-in does not have.
std::unique_ptr<DbRecord> makeRecord(const std::string &type, const std::string &name);

}  // namespace epicsStandin

#endif
