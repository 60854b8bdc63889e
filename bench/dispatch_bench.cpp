// dispatch_bench.cpp - the cost of one read or write per asyn interface:
// through a configured Morvane port with the trace off and on, beside the
// bare wrapper call that the request makes and a plain port answering from
// its parameter library.
//
//   BM_Port/<request>/trace:0|1   asyn client -> Morvane -> model object -> wrapper
//   BM_WrapperAlone/<request>     the wrapper call alone
//   BM_ParameterLibrary/<request> asyn client -> asynPortDriver's parameter library
#include <string>

#include <benchmark/benchmark.h>

#include "dispatch_targets.h"

namespace {

bench::DispatchTargets &targets()
{
    static bench::DispatchTargets theTargets;
    return theTargets;
}

template <typename Issue> void issueRequests(benchmark::State &state, Issue issue)
{
    for (auto _ : state) {
        if (issue() != 0) {
            state.SkipWithError("the request failed");
            break;
        }
    }
}

void throughPort(benchmark::State &state, bench::Request request, bool trace)
{
    bench::DispatchTargets &t = targets();
    t.traceRequests(trace);
    issueRequests(state, [&] { return t.throughPort(request); });
    t.traceRequests(false);
}

void wrapperAlone(benchmark::State &state, bench::Request request)
{
    bench::DispatchTargets &t = targets();
    issueRequests(state, [&] { return t.wrapperAlone(request); });
}

void parameterLibrary(benchmark::State &state, bench::Request request)
{
    bench::DispatchTargets &t = targets();
    issueRequests(state, [&] { return t.parameterLibrary(request); });
}

}  // namespace

int main(int argc, char **argv)
{
    for (const bench::Request request : bench::allRequests) {
        const std::string name = bench::requestName(request);
        benchmark::RegisterBenchmark(("BM_Port/" + name + "/trace:0").c_str(), throughPort, request,
                                     false);
        benchmark::RegisterBenchmark(("BM_Port/" + name + "/trace:1").c_str(), throughPort, request,
                                     true);
        benchmark::RegisterBenchmark(("BM_WrapperAlone/" + name).c_str(), wrapperAlone, request);
        benchmark::RegisterBenchmark(("BM_ParameterLibrary/" + name).c_str(), parameterLibrary,
                                     request);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
