// benchIoc.h - the in-process IOC database in which MorvaneConfig loads
// its records, as base's own tests make one (dbUnitTest.h), and the end of
// an IOC's start-up.
#ifndef MORVANE_BENCH_IOC_H
#define MORVANE_BENCH_IOC_H

#include <cstddef>

namespace bench {

// An empty database with the record types, device support and registrars
// of base, asyn and the library (benchIoc.dbd), registered as an IOC's
// generated code does; the record templates are found below the module's
// top unless EPICS_DB_INCLUDE_PATH names other places.  Frees the database
// of an earlier call first, with its records.
void prepareDatabase();

// Frees the database and every record in it.
void freeDatabase();

// The records in the database.
std::size_t recordCount();

// Each asyn port driver has a thread that wakes every millisecond until
// iocInit lets interrupts in, and then ends.  In a benchmark that makes
// many ports, these threads (real-time ones, where the process may have
// them) would take ever more of the time measured.  This lets interrupts
// in until every such thread has ended, and then shuts them out again for
// the next configuration, as at the start of an IOC.
void endPortStartUps();

// Starts an empty in-process IOC (iocInit, without a CA server), as a
// running IOC serves its requests.
void startIoc();

}  // namespace bench

#endif  // MORVANE_BENCH_IOC_H
