// startup_bench.cpp - the cost of configuring a port, per parameter, beside
// the cost of the wrapper calls that the configuration cannot avoid.
//
//   BM_StartUp/boards:B/records:R/round_trip_us:0     MorvaneConfig of a crate of B boards
//   BM_WrapperCallsAlone/boards:B/round_trip_us:0     the same wrapper calls made directly
//   BM_SeveralCrates/records:R                        8 ports of 4 boards, one after another
//   BM_SeveralCratesWrapperCallsAlone                 their wrapper calls made directly
//   BM_StartUpBesideWrapperCalls/boards:B/round_trip_us:L  both in turns, and their ratio
//
// The record-name prefix stays for the life of the process once set, so the
// benchmarks with records are registered, and run, after those without.
// Every configuration is of a new port (asyn keeps every port); the time
// spent serving the crate anew and removing the crate information file is
// not counted.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <dbStandin.h>

#include "bench_crates.h"
#include "drvMorvane.h"
#include "round_trip.h"

namespace {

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

void reportPerParameter(benchmark::State &state, std::size_t parameters)
{
    state.counters["parameters"] = static_cast<double>(parameters);
    state.counters["per_parameter"] = benchmark::Counter(
        static_cast<double>(parameters),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Sets the simulator's round trip for one benchmark and back to 0 after it.
class RoundTrip {
public:
    explicit RoundTrip(long microseconds) { bench::setRoundTrip(microseconds); }
    ~RoundTrip() { bench::setRoundTrip(0); }
    RoundTrip(const RoundTrip &) = delete;
    RoundTrip &operator=(const RoundTrip &) = delete;
};

void startUp(benchmark::State &state, int boards, bool records, long roundTripMicroseconds)
{
    if (!usePrefix(state, records)) {
        return;
    }
    const RoundTrip roundTrip(roundTripMicroseconds);
    const hvsim::CrateDescription &crate = crateOf(boards);
    for (auto _ : state) {
        state.PauseTiming();
        hvsim::useCrate(crate);
        dbStandin::clear();
        const std::string port = bench::newPortName("SU");
        state.ResumeTiming();

        std::string error;
        const Morvane *driver = bench::configureQuietly(port, anyAddress, error);

        state.PauseTiming();
        bench::removeCrateInfoFile(port);
        state.ResumeTiming();
        if (driver == nullptr) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    reportPerParameter(state, bench::parameterCount(crate));
}

void wrapperCallsAlone(benchmark::State &state, int boards, long roundTripMicroseconds)
{
    const RoundTrip roundTrip(roundTripMicroseconds);
    const hvsim::CrateDescription &crate = crateOf(boards);
    std::size_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hvsim::useCrate(crate);
        state.ResumeTiming();
        calls = bench::discoverDirectly(anyAddress);
    }
    reportPerParameter(state, bench::parameterCount(crate));
    state.counters["wrapper_calls"] = static_cast<double>(calls);
}

void severalCrates(benchmark::State &state, bool records)
{
    if (!usePrefix(state, records)) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        hvsim::useCrates(severalCrateList());
        dbStandin::clear();
        std::vector<std::string> ports;
        for (int n = 1; n <= numSeveralCrates; ++n) {
            ports.push_back(bench::newPortName("SC"));
        }
        state.ResumeTiming();

        std::string error;
        for (int n = 1; n <= numSeveralCrates && error.empty(); ++n) {
            (void)bench::configureQuietly(ports[static_cast<std::size_t>(n - 1)],
                                          bench::crateAddress(n), error);
        }

        state.PauseTiming();
        for (const std::string &port : ports) {
            bench::removeCrateInfoFile(port);
        }
        state.ResumeTiming();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    reportPerParameter(state, numSeveralCrates * bench::parameterCount(severalCrateList().front()));
}

void severalCratesWrapperCallsAlone(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        hvsim::useCrates(severalCrateList());
        state.ResumeTiming();
        for (int n = 1; n <= numSeveralCrates; ++n) {
            (void)bench::discoverDirectly(bench::crateAddress(n));
        }
    }
    reportPerParameter(state, numSeveralCrates * bench::parameterCount(severalCrateList().front()));
}

// A configuration and the same wrapper calls made directly, one after the
// other in every iteration (in turns which goes first), so that both see the
// machine in the same state: on a machine shared with other work the time
// a sleeping thread takes to wake varies from minute to minute.  The
// iteration time is the configuration's; the counters give both and their
// ratio.
void startUpBesideWrapperCalls(benchmark::State &state, int boards, long roundTripMicroseconds)
{
    using Clock = std::chrono::steady_clock;
    static long turn = 0;
    const RoundTrip roundTrip(roundTripMicroseconds);
    const hvsim::CrateDescription &crate = crateOf(boards);
    double aloneSeconds = 0;
    double configurationSeconds = 0;
    const auto timed = [](const auto &action) {
        const Clock::time_point start = Clock::now();
        action();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        std::string error;
        const auto alone = [&] {
            hvsim::useCrate(crate);
            aloneSeconds += timed([] { (void)bench::discoverDirectly(anyAddress); });
        };
        const auto configuration = [&] {
            hvsim::useCrate(crate);
            const std::string port = bench::newPortName("PAIR");
            const double seconds = timed([&] {
                if (bench::configureQuietly(port, anyAddress, error) == nullptr) {
                    state.SkipWithError(error.c_str());
                }
            });
            bench::removeCrateInfoFile(port);
            configurationSeconds += seconds;
            state.SetIterationTime(seconds);
        };
        if (turn++ % 2 == 0) {
            alone();
            configuration();
        } else {
            configuration();
            alone();
        }
        if (!error.empty()) {
            break;
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["wrapper_calls_alone_ms"] = 1e3 * aloneSeconds / iterations;
    state.counters["start_up_ms"] = 1e3 * configurationSeconds / iterations;
    state.counters["ratio"] = configurationSeconds / aloneSeconds;
}

}  // namespace

// Each size's wrapper calls alone run right before its configuration, so
// that both see the machine in the same state.
int main(int argc, char **argv)
{
    using benchmark::RegisterBenchmark;
    // The simulator answering at once, and after a LAN's round trip.
    constexpr long lanRoundTrip = 100;
    constexpr int lanRepetitions = 3;  // a 16-board start-up then takes some 10 s
    const auto name = [](const std::string &benchmark, const std::string &arguments) {
        return benchmark + "/" + arguments;
    };
    const auto configure = [](benchmark::internal::Benchmark *b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    for (const int boards : {1, 4, 16}) {
        const std::string size = "boards:" + std::to_string(boards);
        configure(RegisterBenchmark(name("BM_WrapperCallsAlone", size + "/round_trip_us:0").c_str(),
                                    wrapperCallsAlone, boards, 0L));
        configure(RegisterBenchmark(name("BM_StartUp", size + "/records:0/round_trip_us:0").c_str(),
                                    startUp, boards, false, 0L));
    }
    configure(
        RegisterBenchmark("BM_SeveralCratesWrapperCallsAlone", severalCratesWrapperCallsAlone));
    configure(RegisterBenchmark("BM_SeveralCrates/records:0", severalCrates, false));
    if (bench::roundTripAvailable()) {
        for (const int boards : {1, 4, 16}) {
            RegisterBenchmark(name("BM_StartUpBesideWrapperCalls",
                                   "boards:" + std::to_string(boards) +
                                       "/round_trip_us:" + std::to_string(lanRoundTrip))
                                  .c_str(),
                              startUpBesideWrapperCalls, boards, lanRoundTrip)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Repetitions(lanRepetitions);
        }
    }
    // The record-name prefix stays once set: the configurations with records come last.
    for (const int boards : {1, 4, 16}) {
        configure(RegisterBenchmark(
            name("BM_StartUp", "boards:" + std::to_string(boards) + "/records:1/round_trip_us:0")
                .c_str(),
            startUp, boards, true, 0L));
    }
    configure(RegisterBenchmark("BM_SeveralCrates/records:1", severalCrates, true));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
