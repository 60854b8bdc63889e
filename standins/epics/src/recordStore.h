// recordStore.h - the records that dbLoadRecords has made, and the loader's
// error log.  Used on the shell's thread only, like the IOC's database
// before iocInit.
#ifndef EPICSSTANDIN_RECORDSTORE_H
#define EPICSSTANDIN_RECORDSTORE_H

#include <string>

#include "dbStandin.h"

namespace epicsStandin {

// The record of that name, created with type when it does not exist yet.
// Returns nullptr (after logging the error) when the name is in use by a
// record of another type, or type is "*" and no such record exists.
dbStandin::Record *defineRecord(const std::string &type, const std::string &name,
                                const std::string &file, const std::string &where);

// Prints an error of the loader on stderr and keeps it for loadErrors().
void loaderError(const std::string &message);

}  // namespace epicsStandin

#endif
