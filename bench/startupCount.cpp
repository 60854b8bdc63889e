// startupCount.cpp - configures one port on a benchmark crate, for counting
// the instructions of MorvaneConfig under valgrind's callgrind tool.
//
//   morvane_startup_count BOARDS [records] [skip-create-param]
//
// With records, MorvaneConfig loads them into an in-process IOC database.
// With skip-create-param, callgrind does not instrument asyn's createParam
// (asynUninstrumented.h): its instructions are then missing from the count.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "asynUninstrumented.h"
#include "benchCrates.h"
#include "benchIoc.h"
#include "drvMorvane.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BOARDS [records] [skip-create-param]\n", argv[0]);
        return 2;
    }
    const int boards = std::atoi(argv[1]);
    bool records = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        records = records || option == "records";
        bench::skipCreateParamInstrumentation(option == "skip-create-param");
    }
    hvsim::setCallRecording(false);
    const hvsim::CrateDescription crate = bench::benchCrate(boards);
    hvsim::useCrate(crate);
    if (records) {
        bench::prepareDatabase();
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
                bench::recordCount());
    return 0;
}
