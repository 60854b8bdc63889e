// crateInput.h - one fuzz input on the real IOC stack: the bytes become a
// crate that the simulator serves (fuzzCrate.h), a port is configured on it
// with a record-name prefix of the input's own, so that the real record
// loader puts its records into a fresh in-process database, and requests
// chosen by the bytes go through asyn as clients make them
// (portRequests.h).  No IOC is started: every iocBuild sleeps half a
// second.  Shared by the libFuzzer target and the test that replays the
// corpus.
#ifndef MORVANE_FUZZ_CRATE_INPUT_H
#define MORVANE_FUZZ_CRATE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cratefuzz {

// Makes the in-process database empty and ready for records: the database
// definitions read (base, asyn and the module) and their support
// registered; whatever database was there before is freed first.  The
// program gives its own, for the database definition file and
// registration that it was built with.
using FreshDatabase = void (*)();

// Runs one input.  Returns what went wrong that a sanitizer cannot see (a
// list buffer kept, a status other than asynSuccess or asynError, an octet
// answer that does not fit its buffer); empty when all is well.  The
// records stay in the database until the next freshDatabase.  The console
// lines go to the calling thread's epicsStdio streams, the error log
// wherever it goes; the trace lines go nowhere.  EPICS_DB_INCLUDE_PATH must
// lead to the module's db/; no IOC may run.
std::vector<std::string> runInput(const std::uint8_t *data, std::size_t size,
                                  FreshDatabase freshDatabase);

}  // namespace cratefuzz

#endif  // MORVANE_FUZZ_CRATE_INPUT_H
