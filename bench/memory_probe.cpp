// memory_probe.cpp - memory added by configuring one port, per parameter.
//
//   morvane_memory BOARDS [records]
//
// Prints one JSON object: the parameters, and the resident set and the heap
// in use added by MorvaneConfig (the crate model, the driver's maps and the
// port's parameter library; with records, also the records the stand-in
// loader keeps).  Run it once per figure: a fresh process has nothing of an
// earlier configuration in its heap.
//
// Before the first reading the process has done everything once that it
// does only once (a small port configured, on a crate of its own), and the
// simulator's call log is full: it keeps its latest calls only, so the
// configuration measured replaces log entries instead of adding them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_crates.h"
#include "drvMorvane.h"

namespace {

constexpr std::size_t callLogSize = 100000;

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BOARDS [records]\n", argv[0]);
        return 2;
    }
    const int boards = std::atoi(argv[1]);
    const bool records = argc > 2 && std::string(argv[2]) == "records";
    const std::string warmUpAddress = bench::crateAddress(1);
    const std::string address = bench::crateAddress(2);
    const std::vector<hvsim::CrateDescription> crates = {bench::benchCrate(1, warmUpAddress),
                                                         bench::benchCrate(boards, address)};
    hvsim::useCrates(crates);
    if (records) {
        MorvaneSetEpicsPrefix("WARM:");
    }

    std::string error;
    const std::string warmUpPort = bench::newPortName("WARM");
    if (bench::configureQuietly(warmUpPort, warmUpAddress, error) == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    bench::removeCrateInfoFile(warmUpPort);
    if (records) {
        MorvaneSetEpicsPrefix("MEM:");
    }
    const std::size_t callsPerDiscovery = bench::discoverDirectly(address);
    for (std::size_t made = callsPerDiscovery; made < 2 * callLogSize; made += callsPerDiscovery) {
        (void)bench::discoverDirectly(address);
    }

    const std::string port = bench::newPortName("MEM");
    const bench::MemoryUse before = bench::memoryUse();
    const bool configured = bench::configureQuietly(port, address, error) != nullptr;
    const bench::MemoryUse after = bench::memoryUse();
    bench::removeCrateInfoFile(port);
    if (!configured) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    const std::size_t parameters = bench::parameterCount(crates[1]);
    const auto added = [](std::size_t from, std::size_t to) {
        return static_cast<long long>(to) - static_cast<long long>(from);
    };
    const long long resident = added(before.residentBytes, after.residentBytes);
    const long long heap = added(before.heapBytes, after.heapBytes);
    std::printf("{\"boards\": %d, \"records\": %s, \"parameters\": %zu, "
                "\"resident_bytes\": %lld, \"heap_bytes\": %lld, "
                "\"resident_per_parameter\": %.1f, \"heap_per_parameter\": %.1f}\n",
                boards, records ? "true" : "false", parameters, resident, heap,
                static_cast<double>(resident) / static_cast<double>(parameters),
                static_cast<double>(heap) / static_cast<double>(parameters));
    return 0;
}
