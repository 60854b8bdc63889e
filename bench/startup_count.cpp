// startup_count.cpp - configures one port on a benchmark crate, for counting
// the instructions of MorvaneConfig under valgrind's callgrind tool.
//
//   morvane_startup_count BOARDS [records]
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dbStandin.h>

#include "bench_crates.h"
#include "drvMorvane.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BOARDS [records]\n", argv[0]);
        return 2;
    }
    const int boards = std::atoi(argv[1]);
    const bool records = argc > 2 && std::string(argv[2]) == "records";
    const hvsim::CrateDescription crate = bench::benchCrate(boards);
    hvsim::useCrate(crate);
    if (records) {
        MorvaneSetEpicsPrefix("BENCH:");
    }
    const std::string port = bench::newPortName("COUNT");
    std::string error;
    const bool configured = bench::configureQuietly(port, "10.0.0.1", error) != nullptr;
    bench::removeCrateInfoFile(port);
    if (!configured) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%zu parameters, %zu records\n", bench::parameterCount(crate),
                dbStandin::records().size());
    return 0;
}
