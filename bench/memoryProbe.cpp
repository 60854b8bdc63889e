// memoryProbe.cpp - memory added by configuring one port, per parameter.
//
//   morvane_memory BOARDS [records]
//
// Prints one JSON object: the parameters, and the resident set and the heap
// in use added by MorvaneConfig (the crate model, the driver's maps and the
// port's parameter library; with records, also the records that base's
// dbLoadRecords keeps in the in-process database).  Beside the whole, the
// heap taken by its two largest parts when each is made on its own: a crate
// model built with ICrate::create, and a plain asyn port with the same
// parameters.  The rest (the driver's maps and objects) is what the whole
// adds to these two.  Run it once per figure: a fresh process has nothing
// of an earlier configuration in its heap.
//
// Before the first reading the process has done everything once that it
// does only once (a small port configured, on a crate of its own, its
// records loaded into the database), and the simulator's call log is off.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <asynPortDriver.h>

#include "benchCrates.h"
#include "benchIoc.h"
#include "crate.h"
#include "drvMorvane.h"

namespace {

// A port that only holds parameters, for the size of the parameter library.
class ParametersOnly : public asynPortDriver {
public:
    ParametersOnly(const std::string &name, int maxAddresses,
                   const std::vector<std::pair<std::string, asynParamType>> &parameters)
        : asynPortDriver(name.c_str(), maxAddresses, asynDrvUserMask, 0, ASYN_MULTIDEVICE, 1, 0, 0)
    {
        for (const auto &[parameter, type] : parameters) {
            int index = 0;
            createParam(parameter.c_str(), type, &index);
        }
    }
};

// The parameters of a port, in index order.
std::vector<std::pair<std::string, asynParamType>> parametersOf(asynPortDriver &port)
{
    std::vector<std::pair<std::string, asynParamType>> parameters;
    for (int index = 0;; ++index) {
        const char *name = nullptr;
        asynParamType type = asynParamNotDefined;
        if (port.getParamName(index, &name) != asynSuccess ||
            port.getParamType(index, &type) != asynSuccess) {
            return parameters;
        }
        parameters.emplace_back(name, type);
    }
}

long long added(std::size_t from, std::size_t to)
{
    return static_cast<long long>(to) - static_cast<long long>(from);
}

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
    hvsim::setCallRecording(false);
    hvsim::useCrates(crates);
    if (records) {
        bench::prepareDatabase();
        MorvaneSetEpicsPrefix("WARM:");
    }

    std::string error;
    const std::string warmUpPort = bench::newPortName("WARM");
    Morvane *warmUp = bench::configureQuietly(warmUpPort, warmUpAddress, error);
    bench::removeCrateInfoFile(warmUpPort);
    if (warmUp == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (records) {
        MorvaneSetEpicsPrefix("MEM:");
    }
    (void)bench::discoverDirectly(address);

    const std::string port = bench::newPortName("MEM");
    const std::size_t recordsBefore = bench::recordCount();
    const bench::MemoryUse before = bench::memoryUse();
    Morvane *driver = bench::configureQuietly(port, address, error);
    const bench::MemoryUse after = bench::memoryUse();
    const std::size_t recordsLoaded = bench::recordCount() - recordsBefore;
    bench::removeCrateInfoFile(port);
    if (driver == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // The crate model alone, as the driver builds it.
    const bench::MemoryUse beforeModel = bench::memoryUse();
    Crate model;
    {
        const bench::QuietConsole quiet;
        model = ICrate::create(2, address, "admin", "admin");
    }
    const bench::MemoryUse afterModel = bench::memoryUse();

    // The parameter library alone: the same parameters on the same number
    // of addresses (asyn creates each parameter on every address).
    const auto parameters = parametersOf(*driver);
    const std::string plainName = bench::newPortName("PLAIN");
    const bench::MemoryUse beforeLibrary = bench::memoryUse();
    const auto plain = std::make_unique<ParametersOnly>(plainName, driver->maxAddr, parameters);
    const bench::MemoryUse afterLibrary = bench::memoryUse();

    const std::size_t count = bench::parameterCount(crates[1]);
    const auto perParameter = [count](long long bytes) {
        return static_cast<double>(bytes) / static_cast<double>(count);
    };
    const long long resident = added(before.residentBytes, after.residentBytes);
    const long long heap = added(before.heapBytes, after.heapBytes);
    const long long modelHeap = added(beforeModel.heapBytes, afterModel.heapBytes);
    const long long libraryHeap = added(beforeLibrary.heapBytes, afterLibrary.heapBytes);
    std::printf("{\"boards\": %d, \"records\": %s, \"parameters\": %zu, \"records_loaded\": %zu, "
                "\"resident_bytes\": %lld, \"heap_bytes\": %lld, "
                "\"resident_per_parameter\": %.1f, \"heap_per_parameter\": %.1f, "
                "\"model_heap_per_parameter\": %.1f, "
                "\"parameter_library_heap_per_parameter\": %.1f, "
                "\"rest_heap_per_parameter\": %.1f}\n",
                boards, records ? "true" : "false", count, recordsLoaded, resident, heap,
                perParameter(resident), perParameter(heap), perParameter(modelHeap),
                perParameter(libraryHeap), perParameter(heap - modelHeap - libraryHeap));
    return 0;
}
