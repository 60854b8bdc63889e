// dispatchCount.cpp - sends N requests of one kind each way, for counting
// their instructions under valgrind's callgrind tool (see README.md).
//
//   morvane_dispatch_count REQUEST N
//
// REQUEST is readInt32, writeInt32, readUInt32Digital, writeUInt32Digital,
// readFloat64, writeFloat64, readOctet or writeOctet.  The N requests go
// through the Morvane port with the trace off, then to the plain port's
// parameter library, then straight to the wrapper.  Under callgrind (run
// with --instr-atstart=no) the set-up is not instrumented and each way's
// costs are dumped apart, from all threads: dump 1 the port, 2 the plain
// port, 3 the wrapper.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(position)
#endif

#include "dispatchTargets.h"

namespace {

// Requests made before the counted ones, so that what happens once per
// client (the first queue request, the first trace test) is not counted.
constexpr long warmUpRequests = 100;

template <typename Send> int sendMany(long count, Send &&request)
{
    int failures = 0;
    for (long i = 0; i < count; ++i) {
        failures += request() != 0 ? 1 : 0;
    }
    return failures;
}

}  // namespace

int main(int argc, char **argv)
{
    bench::Request request{};
    if (argc < 3 || !bench::requestNamed(argv[1], request)) {
        std::fprintf(stderr, "usage: %s REQUEST N\n", argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    try {
        bench::DispatchTargets targets;
        const auto port = [&] { return targets.throughPort(request); };
        const auto library = [&] { return targets.parameterLibrary(request); };
        const auto wrapper = [&] { return targets.wrapperAlone(request); };
        int failures = sendMany(warmUpRequests, port) + sendMany(warmUpRequests, library) +
                       sendMany(warmUpRequests, wrapper);
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
        failures += sendMany(count, port);
        CALLGRIND_DUMP_STATS_AT("port");
        failures += sendMany(count, library);
        CALLGRIND_DUMP_STATS_AT("parameter library");
        failures += sendMany(count, wrapper);
        CALLGRIND_DUMP_STATS_AT("wrapper");
        std::printf("%ld %s requests each way, %d failed\n", count, argv[1], failures);
        return failures == 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
