// fuzzCrate.h - bytes to a crate that the simulator serves.
//
// What the wrapper's contract promises is kept (name lists end by their
// count or an empty field, texts are NUL-terminated within their buffers);
// everything else varies: counts, names that collide once compacted or fill
// their 10-byte field, unknown type and mode codes, huge, negative and
// non-finite numbers, faults of any call with any result.
#ifndef MORVANE_FUZZ_FUZZ_CRATE_H
#define MORVANE_FUZZ_FUZZ_CRATE_H

#include "byteReader.h"
#include "hvsim/Simulator.h"

namespace cratefuzz {

// The password of every crate the bytes describe.
extern const char cratePassword[];

hvsim::CrateDescription crate(ByteReader &in);
// Odd name lists in place of what the crate's list calls would answer.
void setRawAnswers(ByteReader &in, const hvsim::CrateDescription &crate);
hvsim::Fault fault(ByteReader &in);
// A number at the edge of one of the widths the crate uses, or raw float bits.
double number(ByteReader &in);

}  // namespace cratefuzz

#endif  // MORVANE_FUZZ_FUZZ_CRATE_H
