// discoveryBench.cpp - the start-up of a full crate over a slow link: one
// port with its records and iocInit in an in-process IOC (the real
// dbLoadRecords and iocInit), cold (no discovery cache) or warm (the cache
// of a cold start of the same crate).
//
//   morvane_discovery_bench cold|warm DIRECTORY [LATENCY_US]
//
// The crate is 16 boards of 48 channels (benchCrates.h); every wrapper call
// waits LATENCY_US (default 1000).  DIRECTORY holds the cache: cold removes
// it first and leaves the one it writes for warm.  Prints the seconds to the
// end of MorvaneConfig and of iocInit, and the wrapper calls by function
// beside the fewest that start-up can make through the vendor's API.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include <dbUnitTest.h>

#include "benchCrates.h"
#include "benchIoc.h"
#include "pathCommands.h"
#include "drvMorvane.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool served(unsigned type, bool channel)
{
    return type == hvsim::typeNumeric || type == hvsim::typeOnOff || type == hvsim::typeChStatus ||
           (channel ? type == hvsim::typeBinary : type == hvsim::typeBdStatus);
}

// Type and mode of every parameter, and the properties of its type.
std::size_t propertyQueries(const std::vector<hvsim::Parameter> &parameters)
{
    std::size_t n = 0;
    for (const hvsim::Parameter &p : parameters) {
        n += 2 + (p.type == hvsim::typeNumeric ? 4 : p.type == hvsim::typeOnOff ? 2 : 0);
    }
    return n;
}

// The fewest calls of a start-up that learns what it must from the crate:
// everything cold; warm, the channels of one channel per board.  Values:
// one list read per board and readable channel parameter and per readable
// board parameter name; the writable system properties' initial readback.
std::map<std::string, std::size_t> bound(const hvsim::CrateDescription &crate, bool warm)
{
    std::map<std::string, std::size_t> b;
    b["CAENHV_InitSystem"] = 1;
    b["CAENHV_GetSysPropList"] = 1;
    b["CAENHV_GetCrateMap"] = 1;
    b["CAENHV_GetSysPropInfo"] = crate.properties.size();
    for (const hvsim::Property &p : crate.properties) {
        b["CAENHV_GetSysProp"] += p.mode == hvsim::modeRW ? 1 : 0;
    }
    std::set<std::string> boardNames;
    for (const auto &slot : crate.slots) {
        if (!slot) {
            continue;
        }
        b["CAENHV_GetBdParamInfo"] += 1;
        b["CAENHV_GetBdParamProp"] += propertyQueries(slot->parameters);
        for (const hvsim::Parameter &p : slot->parameters) {
            if (p.mode != hvsim::modeWO && served(p.type, false)) {
                boardNames.insert(p.name);
            }
        }
        std::set<std::string> channelNames;
        for (std::size_t c = 0; c < slot->channels.size(); ++c) {
            if (!warm || c == 0) {
                b["CAENHV_GetChParamInfo"] += 1;
                b["CAENHV_GetChParamProp"] += propertyQueries(slot->channels[c]);
            }
            for (const hvsim::Parameter &p : slot->channels[c]) {
                if (p.mode != hvsim::modeWO && served(p.type, true)) {
                    channelNames.insert(p.name);
                }
            }
        }
        b["CAENHV_GetChParam"] += channelNames.size();
    }
    b["CAENHV_GetBdParam"] = boardNames.size();
    return b;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || (std::string(argv[1]) != "cold" && std::string(argv[1]) != "warm")) {
        std::fprintf(stderr, "usage: %s cold|warm DIRECTORY [LATENCY_US]\n", argv[0]);
        return 2;
    }
    const bool warm = std::string(argv[1]) == "warm";
    const std::string directory = argv[2];
    const int latency = argc > 3 ? std::atoi(argv[3]) : 1000;
    const std::string port = "DB";
    if (!warm) {
        unlink((directory + "/" + port + ".discovery.json").c_str());
    }
    const hvsim::CrateDescription crate = bench::benchCrate(16);
    hvsim::useCrate(crate);
    hvsim::setCallRecording(true);
    hvsim::clearCalls();
    hvsim::setLatency(std::chrono::microseconds(latency));

    bench::prepareDatabase();
    MorvaneSetEpicsPrefix("DB:");
    MorvaneSetDiscoveryCache(directory.c_str());
    const auto start = Clock::now();
    std::string error;
    if (bench::configureQuietly(port, "10.0.0.1", error) == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double configured = secondsSince(start);
    {
        const bench::QuietConsole quiet;
        testIocInitOk();
    }
    const double running = secondsSince(start);

    std::map<std::string, std::size_t> calls;
    std::size_t total = 0;
    for (const hvsim::Call &call : hvsim::calls()) {
        ++calls[call.function];
        ++total;
    }
    std::printf("start: %s, latency_us: %d, records: %zu\n", argv[1], latency,
                bench::recordCount());
    std::printf("seconds_to_end_of_MorvaneConfig: %.2f\n", configured);
    std::printf("seconds_to_iocRun: %.2f\n", running);
    std::printf("calls: %zu\n", total);
    const std::map<std::string, std::size_t> fewest = bound(crate, warm);
    for (const auto &[function, count] : calls) {
        const auto limit = fewest.find(function);
        std::printf("calls_%s: %zu, bound: %s\n", function.c_str(), count,
                    limit != fewest.end() ? std::to_string(limit->second).c_str() : "-");
    }
    testIocShutdownOk();
    return 0;
}
