// dispatchBench.cpp - the cost of one read or write per asyn interface:
// through a configured Morvane port, beside the bare wrapper call that the
// request makes and a plain port answering from its parameter library.
//
//   BM_Port/<request>/trace:0|1     asyn client -> queue -> port thread ->
//                                   Morvane -> model object -> wrapper
//   BM_PortInterface/<request>      the port's asyn interface under the port
//                                   lock (no queue) -> Morvane -> ... -> wrapper,
//                                   in turns with the wrapper call alone: the
//                                   counters give both per request and the
//                                   difference (the library's own time)
//   BM_WrapperAlone/<request>       the wrapper call alone
//   BM_ParameterLibrary/<request>   asyn client -> queue -> port thread ->
//                                   asynPortDriver's parameter library
//   BM_ParameterLibraryInterface/<request>  the same without the queue
#include <chrono>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "dispatchTargets.h"

namespace {

// Each benchmark runs this long (seconds) in every repetition.
constexpr double minTime = 0.1;
// Requests of each way in one iteration of the benchmarks made in turns.
constexpr int requestsPerTurn = 200;

using Clock = std::chrono::steady_clock;

bench::DispatchTargets &targets()
{
    static bench::DispatchTargets theTargets;
    return theTargets;
}

template <typename Send> void sendRequests(benchmark::State &state, Send send)
{
    for (auto _ : state) {
        if (send() != 0) {
            state.SkipWithError("the request failed");
            break;
        }
    }
}

void throughPort(benchmark::State &state, bench::Request request, bench::Way way, bool trace)
{
    bench::DispatchTargets &t = targets();
    t.traceRequests(trace);
    sendRequests(state, [&] { return t.throughPort(request, way); });
    t.traceRequests(false);
}

template <typename Send> double secondsOfTurn(int &failures, Send send)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < requestsPerTurn; ++i) {
        failures += send() != 0 ? 1 : 0;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void interfaceBesideWrapper(benchmark::State &state, bench::Request request)
{
    bench::DispatchTargets &t = targets();
    const auto port = [&] { return t.throughPort(request, bench::Way::interface); };
    const auto wrapper = [&] { return t.wrapperAlone(request); };
    double portSeconds = 0;
    double wrapperSeconds = 0;
    int failures = 0;
    long turn = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (turn++ % 2 == 0) {
            wrapperSeconds += secondsOfTurn(failures, wrapper);
            seconds = secondsOfTurn(failures, port);
        } else {
            seconds = secondsOfTurn(failures, port);
            wrapperSeconds += secondsOfTurn(failures, wrapper);
        }
        portSeconds += seconds;
        state.SetIterationTime(seconds);
        if (failures != 0) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    const double requests = static_cast<double>(state.iterations()) * requestsPerTurn;
    state.SetItemsProcessed(static_cast<std::int64_t>(requests));
    state.counters["port_ns"] = 1e9 * portSeconds / requests;
    state.counters["wrapper_ns"] = 1e9 * wrapperSeconds / requests;
    state.counters["own_ns"] = 1e9 * (portSeconds - wrapperSeconds) / requests;
}

void wrapperAlone(benchmark::State &state, bench::Request request)
{
    bench::DispatchTargets &t = targets();
    sendRequests(state, [&] { return t.wrapperAlone(request); });
}

void parameterLibrary(benchmark::State &state, bench::Request request, bench::Way way)
{
    bench::DispatchTargets &t = targets();
    sendRequests(state, [&] { return t.parameterLibrary(request, way); });
}

}  // namespace

int main(int argc, char **argv)
{
    using bench::Way;
    using benchmark::RegisterBenchmark;
    for (const bench::Request request : bench::allRequests) {
        const std::string name = bench::requestName(request);
        RegisterBenchmark(("BM_Port/" + name + "/trace:0").c_str(), throughPort, request,
                          Way::client, false)
            ->MinTime(minTime);
        RegisterBenchmark(("BM_Port/" + name + "/trace:1").c_str(), throughPort, request,
                          Way::client, true)
            ->MinTime(minTime);
        RegisterBenchmark(("BM_PortInterface/" + name).c_str(), interfaceBesideWrapper, request)
            ->MinTime(minTime)
            ->UseManualTime();
        RegisterBenchmark(("BM_WrapperAlone/" + name).c_str(), wrapperAlone, request)
            ->MinTime(minTime);
        RegisterBenchmark(("BM_ParameterLibrary/" + name).c_str(), parameterLibrary, request,
                          Way::client)
            ->MinTime(minTime);
        RegisterBenchmark(("BM_ParameterLibraryInterface/" + name).c_str(), parameterLibrary,
                          request, Way::interface)
            ->MinTime(minTime);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
