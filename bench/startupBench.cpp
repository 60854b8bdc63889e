// startupBench.cpp - the cost of configuring a port, per parameter, beside
// the cost of the wrapper calls that the configuration cannot avoid, and
// the shares of asyn's createParam and base's dbLoadRecords in it.
//
//   BM_StartUpBesideWrapperCalls/boards:B/round_trip_us:L
//       MorvaneConfig of a crate of B boards, without records, and the same
//       wrapper calls made directly, with the simulator answering after L us
//   BM_SeveralCratesBesideWrapperCalls
//       8 ports of 4 boards configured one after another, and their wrapper
//       calls made directly
//   BM_StartUpBesideWrapperCalls/boards:B/records:1,
//   BM_SeveralCratesBesideWrapperCalls/records:1
//       the same with a record-name prefix: the records loaded by the real
//       dbLoadRecords into an in-process IOC database, emptied before each
//       configuration
//
// In every iteration the configuration and the direct calls run one after
// the other, in turns which goes first, so that both see the machine in the
// same state (on a machine shared with other work that changes from minute
// to minute).  Their iteration time is the configuration's; the counters
// give both per parameter, the time spent inside asyn (the port's
// construction and createParam) and dbLoadRecords, timed call by call
// (platformShares.h), the rest beyond the wrapper calls (the library's own
// cost) and the ratios.
//
// The record-name prefix stays for the life of the process once set, so the
// benchmarks with records are registered, and run, after those without.
// Every configuration is of a new port (asyn keeps every port); serving the
// crate anew, emptying the database, removing the crate information file
// and ending the ports' start-up threads (benchIoc.h) are not counted.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchCrates.h"
#include "benchIoc.h"
#include "drvMorvane.h"
#include "platformShares.h"
#include "roundTrip.h"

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

// A prefix once set cannot be unset (configurePorts sets them).
bool prefixSet = false;

// False (and the benchmark skipped) when the prefix cannot be what is asked.
bool usePrefix(benchmark::State &state, bool records)
{
    prefixSet = prefixSet || records;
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

// The crates one benchmark configures, by address, and how to serve them.
struct Configuration {
    std::function<void()> serve;
    std::vector<std::string> addresses;
    std::size_t parameters;
};

// Configures one port per address; returns an error text, empty on success.
// With records, each crate's records get a prefix of their own, as in an
// IOC's start-up script, so that no crate's records redefine another's.
std::string configurePorts(const std::vector<std::string> &addresses, bool records,
                           std::vector<std::string> &ports)
{
    std::string error;
    for (const std::string &address : addresses) {
        if (records) {
            MorvaneSetEpicsPrefix(("BENCH" + std::to_string(ports.size() + 1) + ":").c_str());
        }
        ports.push_back(bench::newPortName("SU"));
        if (bench::configureQuietly(ports.back(), address, error) == nullptr) {
            break;
        }
    }
    return error;
}

std::size_t callDirectly(const std::vector<std::string> &addresses)
{
    std::size_t calls = 0;
    for (const std::string &address : addresses) {
        calls += bench::discoverDirectly(address);
    }
    return calls;
}

Configuration oneCrate(int boards)
{
    const hvsim::CrateDescription &crate = crateOf(boards);
    return {[&crate] { hvsim::useCrate(crate); }, {anyAddress}, bench::parameterCount(crate)};
}

Configuration severalCrates()
{
    std::vector<std::string> addresses;
    for (int n = 1; n <= numSeveralCrates; ++n) {
        addresses.push_back(bench::crateAddress(n));
    }
    return {[] { hvsim::useCrates(severalCrateList()); }, addresses,
            numSeveralCrates * bench::parameterCount(severalCrateList().front())};
}

// What the iterations of one benchmark add up to.
struct Totals {
    double aloneSeconds = 0;
    double configurationSeconds = 0;
    bench::PlatformShares shares;
    std::size_t calls = 0;
    std::size_t records = 0;
};

void setCounters(benchmark::State &state, const Totals &totals, std::size_t parameters)
{
    const double iterations = static_cast<double>(state.iterations());
    const double count = static_cast<double>(parameters);
    const double alone = totals.aloneSeconds / iterations;
    const double configuration = totals.configurationSeconds / iterations;
    const double port = totals.shares.portSeconds / iterations;
    const double createParam = totals.shares.createParamSeconds / iterations;
    const double asyn = port + createParam;
    const double loader = totals.shares.loaderSeconds / iterations;
    const double own = configuration - asyn - loader;
    state.counters["parameters"] = count;
    state.counters["records"] = static_cast<double>(totals.records);
    state.counters["wrapper_calls"] = static_cast<double>(totals.calls);
    state.counters["wrapper_calls_alone_ms"] = 1e3 * alone;
    state.counters["start_up_ms"] = 1e3 * configuration;
    state.counters["asyn_port_ms"] = 1e3 * port;
    state.counters["create_param_ms"] = 1e3 * createParam;
    state.counters["loader_ms"] = 1e3 * loader;
    state.counters["alone_per_parameter"] = alone / count;
    state.counters["start_up_per_parameter"] = configuration / count;
    state.counters["asyn_per_parameter"] = asyn / count;
    state.counters["create_param_per_parameter"] = createParam / count;
    state.counters["loader_per_parameter"] = loader / count;
    state.counters["own_per_parameter"] = (own - alone) / count;
    state.counters["ratio"] = configuration / alone;
    state.counters["own_ratio"] = own / alone;
}

void besideWrapperCalls(benchmark::State &state, const Configuration &configuration,
                        long roundTripMicroseconds, bool records)
{
    static long turn = 0;
    if (!usePrefix(state, records)) {
        return;
    }
    const RoundTrip roundTrip(roundTripMicroseconds);
    Totals totals;
    std::string error;
    const auto alone = [&] {
        configuration.serve();
        totals.aloneSeconds +=
            secondsOf([&] { totals.calls = callDirectly(configuration.addresses); });
    };
    const auto configure = [&] {
        configuration.serve();
        if (records) {
            bench::prepareDatabase();
        }
        std::vector<std::string> ports;
        const double seconds =
            secondsOf([&] { error = configurePorts(configuration.addresses, records, ports); });
        totals.configurationSeconds += seconds;
        state.SetIterationTime(seconds);
        totals.records = bench::recordCount();
        for (const std::string &port : ports) {
            bench::removeCrateInfoFile(port);
        }
        bench::endPortStartUps();
    };
    // Only the configurations call the functions that platform_shares times.
    const bench::PlatformShares atStart = bench::platformShares();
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
    totals.shares = bench::platformShares() - atStart;
    bench::freeDatabase();
    setCounters(state, totals, configuration.parameters);
}

benchmark::internal::Benchmark *registerBeside(const std::string &name,
                                               const Configuration &configuration, long roundTrip,
                                               bool records)
{
    return benchmark::RegisterBenchmark(name.c_str(), besideWrapperCalls, configuration, roundTrip,
                                        records)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

}  // namespace

int main(int argc, char **argv)
{
    // The simulator's call log (its latest 100000 calls) would sweep the
    // caches during a large start-up and charge that to the library.
    hvsim::setCallRecording(false);
    // The simulator answering at once, and after a LAN's round trip.
    constexpr long lanRoundTrip = 100;
    constexpr int lanRepetitions = 3;
    const int sizes[] = {1, 4, 16};
    const auto name = [](int boards, const std::string &rest) {
        return "BM_StartUpBesideWrapperCalls/boards:" + std::to_string(boards) + rest;
    };
    for (const long roundTrip : {0L, lanRoundTrip}) {
        for (const int boards : sizes) {
            auto *b = registerBeside(name(boards, "/round_trip_us:" + std::to_string(roundTrip)),
                                     oneCrate(boards), roundTrip, false);
            if (roundTrip > 0) {
                // Each configuration's time moves by a few per cent with the
                // machine's load: the smaller crates are configured several
                // times per repetition (the 16-board one takes 11 s).
                b->Repetitions(lanRepetitions)->MinTime(boards == 1 ? 2.5 : boards == 4 ? 4 : 0.5);
            }
        }
        if (roundTrip == 0) {
            registerBeside("BM_SeveralCratesBesideWrapperCalls", severalCrates(), 0, false);
        }
    }
    // The record-name prefix stays once set: the configurations with records come last.
    for (const int boards : sizes) {
        registerBeside(name(boards, "/records:1"), oneCrate(boards), 0, true);
    }
    // 70 000 records: once is enough to see the loader's share grow with the database.
    registerBeside("BM_SeveralCratesBesideWrapperCalls/records:1", severalCrates(), 0, true)
        ->Repetitions(1);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
