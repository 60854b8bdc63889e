// dispatch_count.cpp - issues N requests of one kind, for counting their
// instructions under valgrind's callgrind tool (see README.md).
//
//   morvane_dispatch_count REQUEST N [port|wrapper|library]
//
// REQUEST is readInt32, writeInt32, readUInt32Digital, writeUInt32Digital,
// readFloat64, writeFloat64, readOctet or writeOctet; the requests go through
// the Morvane port with the trace off (port, the default), straight to the
// wrapper, or to a plain port's parameter library.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "dispatch_targets.h"

int main(int argc, char **argv)
{
    bench::Request request{};
    if (argc < 3 || !bench::requestNamed(argv[1], request)) {
        std::fprintf(stderr, "usage: %s REQUEST N [port|wrapper|library]\n", argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    const std::string way = argc > 3 ? argv[3] : "port";
    try {
        bench::DispatchTargets targets;
        int failures = 0;
        for (long i = 0; i < count; ++i) {
            const int status = way == "wrapper"   ? targets.wrapperAlone(request)
                               : way == "library" ? targets.parameterLibrary(request)
                                                  : targets.throughPort(request);
            failures += status != 0 ? 1 : 0;
        }
        std::printf("%ld %s requests (%s), %d failed\n", count, argv[1], way.c_str(), failures);
        return failures == 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
