// dbDatabase.h - the records of the running IOC: made at iocInit from what
// the loader kept, bound to their device support, found by name, and their
// fields by "REC.FIELD" names.
#ifndef EPICSSTANDIN_DBDATABASE_H
#define EPICSSTANDIN_DBDATABASE_H

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbRecord.h"
#include "dbStandin.h"

namespace epicsStandin {

class Database {
public:
    // Makes every loaded record, sets its fields and binds it; prints an
    // error line naming the record for each type, field or link it cannot
    // take, and goes on.  A record of a type the stand-in lacks is left out;
    // one that cannot be bound stays unbound.
    void build(const std::vector<dbStandin::Record> &loaded);

    DbRecord *find(const std::string &name) const;
    const std::vector<std::unique_ptr<DbRecord>> &records() const { return records_; }

private:
    std::vector<std::unique_ptr<DbRecord>> records_;  // in load order
    std::unordered_map<std::string, DbRecord *> byName_;
};

struct FieldAddress {
    DbRecord *record;
    Field *field;
};

// "REC.FIELD", or "REC" for its VAL; nothing when there is no such record
// or field.
std::optional<FieldAddress> resolve(const Database &database, const std::string &pvName);

}  // namespace epicsStandin

#endif
