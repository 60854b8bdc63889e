// liveIocCommands.cpp - IOC shell commands of the benchmark IOC
// (morvane_live_ioc), which serves benchmark crates over Channel Access:
//   benchServe CRATES BOARDS   serves CRATES live crates of BOARDS 48-channel
//                              boards, at 10.0.1.1, 10.0.1.2, ...; no call log
//   benchRamp                  every channel of every served crate ramps
//   benchLatency MICROSECONDS  every wrapper call waits that long from now on
//   benchChange CRATE SLOT CHANNEL VALUE
//                              sets the channel's V0Set at the crate and
//                              prints when: "bench_change SLOT CHANNEL VALUE
//                              EPOCH_SECONDS"
//   benchCycleCalls SECONDS    records the wrapper calls for that long and
//                              prints the calls of each whole poll cycle of
//                              each session and the bound
//   benchMark TEXT             prints "bench_mark TEXT EPOCH_SECONDS"
// The clock is the real-time one, which the CA clients' time stamps use.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <epicsExport.h>
#include <iocsh.h>

#include "benchCrates.h"
#include "hvsim/Simulator.h"
#include "liveCrate.h"
#include "pollCallBound.h"

namespace {

double epochSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::size_t servedCrates = 0;

const iocshArg cratesArg = {"crates", iocshArgInt};
const iocshArg boardsArg = {"boards", iocshArgInt};
const iocshArg *const serveArgs[] = {&cratesArg, &boardsArg};
const iocshFuncDef serveDef = {"benchServe", 2, serveArgs, nullptr};

void serveCall(const iocshArgBuf *args)
{
    std::vector<hvsim::CrateDescription> crates;
    for (int n = 1; n <= args[0].ival; ++n) {
        crates.push_back(bench::liveBenchCrate(args[1].ival, bench::crateAddress(n)));
    }
    hvsim::useCrates(crates);
    hvsim::setCallRecording(false);
    servedCrates = crates.size();
}

const iocshFuncDef rampDef = {"benchRamp", 0, nullptr, nullptr};

void rampCall(const iocshArgBuf *)
{
    for (std::size_t crate = 0; crate < servedCrates; ++crate) {
        bench::rampEveryChannel(crate);
    }
}

const iocshArg latencyArg = {"microseconds", iocshArgInt};
const iocshArg *const latencyArgs[] = {&latencyArg};
const iocshFuncDef latencyDef = {"benchLatency", 1, latencyArgs, nullptr};

void latencyCall(const iocshArgBuf *args)
{
    hvsim::setLatency(std::chrono::microseconds(args[0].ival));
}

const iocshArg crateArg = {"crate", iocshArgInt};
const iocshArg slotArg = {"slot", iocshArgInt};
const iocshArg channelArg = {"channel", iocshArgInt};
const iocshArg valueArg = {"value", iocshArgDouble};
const iocshArg *const changeArgs[] = {&crateArg, &slotArg, &channelArg, &valueArg};
const iocshFuncDef changeDef = {"benchChange", 4, changeArgs, nullptr};

void changeCall(const iocshArgBuf *args)
{
    hvsim::setChannelValue(args[1].ival, args[2].ival, "V0Set", args[3].dval,
                           static_cast<std::size_t>(args[0].ival));
    const double at = epochSeconds();
    std::printf("bench_change %d %d %g %.6f\n", args[1].ival, args[2].ival, args[3].dval, at);
    std::fflush(stdout);
}

const iocshArg secondsArg = {"seconds", iocshArgDouble};
const iocshArg *const cycleCallsArgs[] = {&secondsArg};
const iocshFuncDef cycleCallsDef = {"benchCycleCalls", 1, cycleCallsArgs, nullptr};

// Every call of a cycle is a different one (a list per board and parameter,
// one per board parameter, one per system property), so the calls from one
// to the next of the first call seen are one whole cycle's.
void cycleCallsCall(const iocshArgBuf *args)
{
    hvsim::clearCalls();
    hvsim::setCallRecording(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(args[0].dval));
    hvsim::setCallRecording(false);
    using Key = std::tuple<std::string, int, std::string, std::string>;
    std::map<int, std::vector<Key>> bySession;
    for (const hvsim::Call &call : hvsim::calls()) {
        if (call.function != "CAENHV_GetError") {
            bySession[call.handle].emplace_back(call.function, call.slot, call.parameter,
                                                call.property);
        }
    }
    hvsim::clearCalls();
    const std::size_t bound = bench::pollCallBound(hvsim::crate(0));
    for (const auto &[handle, keys] : bySession) {
        std::printf("bench_cycle_calls handle %d:", handle);
        std::size_t last = 0;
        for (std::size_t i = 1; i < keys.size(); ++i) {
            if (keys[i] == keys.front()) {
                std::printf(" %zu", i - last);
                last = i;
            }
        }
        std::printf(" bound %zu\n", bound);
    }
    std::fflush(stdout);
}

const iocshArg textArg = {"text", iocshArgString};
const iocshArg *const markArgs[] = {&textArg};
const iocshFuncDef markDef = {"benchMark", 1, markArgs, nullptr};

void markCall(const iocshArgBuf *args)
{
    std::printf("bench_mark %s %.6f\n", args[0].sval != nullptr ? args[0].sval : "",
                epochSeconds());
    std::fflush(stdout);
}

void benchLiveIocRegister()
{
    iocshRegister(&serveDef, serveCall);
    iocshRegister(&rampDef, rampCall);
    iocshRegister(&latencyDef, latencyCall);
    iocshRegister(&changeDef, changeCall);
    iocshRegister(&cycleCallsDef, cycleCallsCall);
    iocshRegister(&markDef, markCall);
}

}  // namespace

extern "C" {
epicsExportRegistrar(benchLiveIocRegister);
}
