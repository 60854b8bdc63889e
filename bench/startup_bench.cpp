// startup_bench.cpp - the cost of configuring a port, per parameter, beside
// the cost of the wrapper calls that the configuration cannot avoid.
//
//   BM_StartUpBesideWrapperCalls/boards:B/round_trip_us:L
//       MorvaneConfig of a crate of B boards, without records, and the same
//       wrapper calls made directly, with the simulator answering after L us
//   BM_SeveralCratesBesideWrapperCalls
//       8 ports of 4 boards configured one after another, and their wrapper
//       calls made directly
//   BM_StartUp/boards:B/records:1, BM_SeveralCrates/records:1
//       the same configurations with a record-name prefix
//
// In every iteration of the "Beside" benchmarks the configuration and the
// direct calls run one after the other, in turns which goes first, so that
// both see the machine in the same state (on a machine shared with other
// work that changes from minute to minute).  Their iteration time is the
// configuration's; the counters give both, per parameter, the difference
// (the library's own cost) and the ratio.
//
// The record-name prefix stays for the life of the process once set, so the
// benchmarks with records are registered, and run, after those without.
// Every configuration is of a new port (asyn keeps every port); serving the
// crate anew and removing the crate information file are not counted.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <dbStandin.h>

#include "bench_crates.h"
#include "drvMorvane.h"
#include "round_trip.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *anyAddress = "10.0.0.1";
constexpr int numSeveralCrates = 8;
constexpr int boardsPerCrateOfSeveral = 4;

const hvsim::CrateDescription &crateOf(int boards)
{
    static std::map<int, hvsim::CrateDescription> crates;
    auto found = crates.find(boards);
    if (found == crates.end()) {
        found = crates.emplace(boards, bench::benchCrate(boards)).first;
    }
    return found->second;
}

const std::vector<hvsim::CrateDescription> &severalCrateList()
{
    static const std::vector<hvsim::CrateDescription> crates = [] {
        std::vector<hvsim::CrateDescription> list;
        for (int n = 1; n <= numSeveralCrates; ++n) {
            list.push_back(bench::benchCrate(boardsPerCrateOfSeveral, bench::crateAddress(n)));
        }
        return list;
    }();
    return crates;
}

std::size_t severalCratesParameters()
{
    return numSeveralCrates * bench::parameterCount(severalCrateList().front());
}

bool prefixSet = false;

// False (and the benchmark skipped) when the prefix cannot be what is asked.
bool usePrefix(benchmark::State &state, bool records)
{
    if (records && !prefixSet) {
        MorvaneSetEpicsPrefix("BENCH:");
        prefixSet = true;
    }
    if (!records && prefixSet) {
        state.SkipWithError("a record-name prefix is already set in this process");
        return false;
    }
    return true;
}

// Sets the simulator's round trip for one benchmark and back to 0 after it.
class RoundTrip {
public:
    explicit RoundTrip(long microseconds) { bench::setRoundTrip(microseconds); }
    ~RoundTrip() { bench::setRoundTrip(0); }
    RoundTrip(const RoundTrip &) = delete;
    RoundTrip &operator=(const RoundTrip &) = delete;
};

double secondsOf(const std::function<void()> &action)
{
    const Clock::time_point start = Clock::now();
    action();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one configuration benchmark does: serve its crates, configure its
// ports (returns an error text, empty on success), make the same wrapper
// calls directly, and remove what the configuration left behind.
struct Configuration {
    std::function<void()> serve;
    std::function<std::string(std::vector<std::string> &ports)> configure;
    std::function<std::size_t()> callDirectly;  // returns the number of calls made
    std::size_t parameters;
};

std::string configurePorts(const std::vector<std::string> &addresses,
                           std::vector<std::string> &ports)
{
    std::string error;
    for (const std::string &address : addresses) {
        ports.push_back(bench::newPortName("SU"));
        if (bench::configureQuietly(ports.back(), address, error) == nullptr) {
            break;
        }
    }
    return error;
}

void removeInfoFiles(const std::vector<std::string> &ports)
{
    for (const std::string &port : ports) {
        bench::removeCrateInfoFile(port);
    }
}

Configuration oneCrate(int boards)
{
    const hvsim::CrateDescription &crate = crateOf(boards);
    return {[&crate] { hvsim::useCrate(crate); },
            [](std::vector<std::string> &ports) { return configurePorts({anyAddress}, ports); },
            [] { return bench::discoverDirectly(anyAddress); }, bench::parameterCount(crate)};
}

std::vector<std::string> severalAddresses()
{
    std::vector<std::string> addresses;
    for (int n = 1; n <= numSeveralCrates; ++n) {
        addresses.push_back(bench::crateAddress(n));
    }
    return addresses;
}

Configuration severalCrates()
{
    return {
        [] { hvsim::useCrates(severalCrateList()); },
        [](std::vector<std::string> &ports) { return configurePorts(severalAddresses(), ports); },
        [] {
            std::size_t calls = 0;
            for (const std::string &address : severalAddresses()) {
                calls += bench::discoverDirectly(address);
            }
            return calls;
        },
        severalCratesParameters()};
}

void besideWrapperCalls(benchmark::State &state, const Configuration &configuration,
                        long roundTripMicroseconds)
{
    static long turn = 0;
    if (!usePrefix(state, false)) {
        return;
    }
    const RoundTrip roundTrip(roundTripMicroseconds);
    double aloneSeconds = 0;
    double configurationSeconds = 0;
    std::size_t calls = 0;
    std::string error;
    const auto alone = [&] {
        configuration.serve();
        aloneSeconds += secondsOf([&] { calls = configuration.callDirectly(); });
    };
    const auto configure = [&] {
        configuration.serve();
        std::vector<std::string> ports;
        const double seconds = secondsOf([&] { error = configuration.configure(ports); });
        removeInfoFiles(ports);
        configurationSeconds += seconds;
        state.SetIterationTime(seconds);
    };
    for (auto _ : state) {
        if (turn++ % 2 == 0) {
            alone();
            configure();
        } else {
            configure();
            alone();
        }
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    const double parameters = static_cast<double>(configuration.parameters);
    state.counters["parameters"] = parameters;
    state.counters["wrapper_calls"] = static_cast<double>(calls);
    state.counters["wrapper_calls_alone_ms"] = 1e3 * aloneSeconds / iterations;
    state.counters["start_up_ms"] = 1e3 * configurationSeconds / iterations;
    state.counters["alone_per_parameter"] = aloneSeconds / iterations / parameters;
    state.counters["start_up_per_parameter"] = configurationSeconds / iterations / parameters;
    state.counters["own_per_parameter"] =
        (configurationSeconds - aloneSeconds) / iterations / parameters;
    state.counters["ratio"] = configurationSeconds / aloneSeconds;
}

void withRecords(benchmark::State &state, const Configuration &configuration)
{
    if (!usePrefix(state, true)) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        configuration.serve();
        dbStandin::clear();
        std::vector<std::string> ports;
        state.ResumeTiming();

        const std::string error = configuration.configure(ports);

        state.PauseTiming();
        removeInfoFiles(ports);
        state.ResumeTiming();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    const auto parameters = static_cast<double>(configuration.parameters);
    state.counters["parameters"] = parameters;
    state.counters["per_parameter"] = benchmark::Counter(
        parameters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char **argv)
{
    using benchmark::RegisterBenchmark;
    // The simulator's call log (its latest 100000 calls) would sweep the
    // caches during a large start-up and charge that to the library.
    hvsim::setCallRecording(false);
    // The simulator answering at once, and after a LAN's round trip.
    constexpr long lanRoundTrip = 100;
    constexpr int lanRepetitions = 3;  // a 16-board start-up then takes some 10 s
    const int sizes[] = {1, 4, 16};
    for (const long roundTrip : {0L, lanRoundTrip}) {
        if (roundTrip > 0 && !bench::roundTripAvailable()) {
            continue;
        }
        for (const int boards : sizes) {
            const std::string name =
                "BM_StartUpBesideWrapperCalls/boards:" + std::to_string(boards) +
                "/round_trip_us:" + std::to_string(roundTrip);
            auto *b =
                RegisterBenchmark(name.c_str(), besideWrapperCalls, oneCrate(boards), roundTrip);
            b->Unit(benchmark::kMillisecond)->UseManualTime();
            if (roundTrip > 0) {
                b->Repetitions(lanRepetitions);
            }
        }
        if (roundTrip == 0) {
            RegisterBenchmark("BM_SeveralCratesBesideWrapperCalls", besideWrapperCalls,
                              severalCrates(), 0L)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }
    // The record-name prefix stays once set: the configurations with records come last.
    for (const int boards : sizes) {
        const std::string name = "BM_StartUp/boards:" + std::to_string(boards) + "/records:1";
        RegisterBenchmark(name.c_str(), withRecords, oneCrate(boards))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    RegisterBenchmark("BM_SeveralCrates/records:1", withRecords, severalCrates())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
