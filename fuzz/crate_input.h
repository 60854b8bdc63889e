// crate_input.h - one fuzz input: bytes become a crate that the simulator
// serves (odd name lists, unknown codes, extreme numbers, faults), a port is
// configured on it with a record-name prefix, and requests chosen by the
// bytes go through asyn as clients make them.  Shared by the libFuzzer
// target and the test that replays the corpus.
#ifndef MORVANE_FUZZ_CRATE_INPUT_H
#define MORVANE_FUZZ_CRATE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cratefuzz {

// Runs one input.  Returns what went wrong that a sanitizer cannot see (a
// list buffer kept, a status other than asynSuccess or asynError, an octet
// answer that does not fit its buffer); empty when all is well.  The console
// and the trace lines go wherever standard output and the asyn trace file go;
// the caller silences them.
std::vector<std::string> runInput(const std::uint8_t *data, std::size_t size);

}  // namespace cratefuzz

#endif  // MORVANE_FUZZ_CRATE_INPUT_H
