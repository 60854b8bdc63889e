// runningIoc.h - the IOC after iocInit: its records and scans, and access
// to them for the shell commands.  Used from the shell's thread (and tests);
// the scan threads touch only the records, under their locks.
#ifndef EPICSSTANDIN_RUNNINGIOC_H
#define EPICSSTANDIN_RUNNINGIOC_H

#include <functional>
#include <string>

#include "dbRecord.h"

namespace epicsStandin {

enum class Lookup { found, notRunning, notFound };

// Runs action on a field ("REC.FIELD", "REC" for VAL) with its record's
// lock held.
Lookup withField(const std::string &pvName, const std::function<void(DbRecord &, Field &)> &action);
// Runs action on a record with its lock held.
Lookup withRecord(const std::string &name, const std::function<void(DbRecord &)> &action);

// Prints why a lookup of name failed ("PV 'X' not found"); nothing when
// it was found.
void reportLookupError(const char *command, const std::string &name, Lookup lookup);
// A put as dbpf makes it; prints the reason and returns false when refused.
bool putAndReport(const std::string &pvName, const std::string &value);

// Stops the scans and forgets the records; the IOC may be initialised again.
void resetIoc();

}  // namespace epicsStandin

#endif
