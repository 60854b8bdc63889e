// asynUninstrumented.h - lets callgrind skip asyn's createParam.  Its
// linear search of the names makes a 16-board start-up take minutes under
// callgrind; with instrumentation off around it, the library's own part is
// counted in a fraction of that time.  A program with this links with
// -Wl,--wrap for createParam (see the Makefile), so that the library's
// calls pass through here.
#ifndef MORVANE_BENCH_ASYN_UNINSTRUMENTED_H
#define MORVANE_BENCH_ASYN_UNINSTRUMENTED_H

namespace bench {

// Off by default: createParam is counted like everything else.
void skipCreateParamInstrumentation(bool skip);

}  // namespace bench

#endif  // MORVANE_BENCH_ASYN_UNINSTRUMENTED_H
