// pollBench.cpp - the poll mode of one port with its records in an
// in-process IOC (the real dbLoadRecords and iocInit).
//
//   morvane_poll_bench CRATE MODE
//
// CRATE: "default" (hvsim::defaultCrate()) or "16" (16 boards of 48
// channels, benchCrates.h).  MODE:
//   cycle  period 1000 s, so that only the benchmark runs cycles: the
//          wrapper calls of one runCycle() beside the bound (one call per
//          readable channel parameter of each board, per readable board
//          parameter name and per readable system property), and the time
//          of one cycle at 1 ms a call with 0 and 20 us per value
//   poll   period 1 s: the process CPU at 0 latency over 5 s, then at 1 ms a
//          call the process CPU over 5 s and the time a change made at the crate takes to reach its
//          input record, the time of a write through asyn's client and the
//          time its readback takes to show
//   scan   no poll (input records scan every second): the same latencies
//   cpu    period 1000 s, the simulator's live model on: the CPU time of
//          the calling thread in one runCycle() at 0 latency, on a quiet
//          crate, with measurement noise (every read-only numeric reading
//          changes every cycle), and live (the noise, and every channel
//          ramping), and the process's CPU over those cycles (the record
//          processing of the callbacks included)
// The port is configured and the IOC started at 0 latency; the latency is
// set afterwards.  Prints one "name: value" line per figure.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <asynPortClient.h>
// The record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>

#include "benchCrates.h"
#include "benchIoc.h"
#include "drvMorvane.h"
#include "liveCrate.h"
#include "pollCallBound.h"
#include "pollPeriod.h"
#include "poller.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string prefix = "PB:";

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double recordValue(const std::string &record)
{
    double value = 0;
    long options = 0;
    long elements = 1;
    DBADDR address{};
    if (dbNameToAddr(record.c_str(), &address) != 0 ||
        dbGetField(&address, DBR_DOUBLE, &value, &options, &elements, nullptr) != 0) {
        std::fprintf(stderr, "cannot read %s\n", record.c_str());
        std::exit(1);
    }
    return value;
}

std::string recordText(const std::string &field)
{
    char text[MAX_STRING_SIZE] = {};
    long options = 0;
    long elements = 1;
    DBADDR address{};
    if (dbNameToAddr(field.c_str(), &address) != 0 ||
        dbGetField(&address, DBR_STRING, text, &options, &elements, nullptr) != 0) {
        return "";
    }
    return text;
}

// Seconds until the record shows the value (checked every millisecond), or
// -1 after `limit` seconds.
double waitForValue(const std::string &record, double value, Clock::time_point from, double limit)
{
    while (std::fabs(recordValue(record) - value) > 1e-3) {
        if (secondsSince(from) > limit) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return secondsSince(from);
}

struct Channel {
    int slot = 0;
    int channel = 0;
    std::string name(const char *suffix) const
    {
        char text[64];
        std::snprintf(text, sizeof text, "%sS%02d:C%02d:V0SET:%s", prefix.c_str(), slot, channel,
                      suffix);
        return text;
    }
};

void printSeries(const char *name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%s:", name);
    for (double value : values) {
        std::printf(" %.4f", value);
    }
    if (!values.empty()) {
        std::printf("  (median %.4f, max %.4f)", values[values.size() / 2], values.back());
    }
    std::printf("\n");
}

// Changes made at the crate, writes and their readbacks on a few channels of
// the last board, at random phases of the period.
void measureLatencies(const std::string &port, const hvsim::CrateDescription &crate, int samples)
{
    int lastSlot = 0;
    for (std::size_t s = 0; s < crate.slots.size(); ++s) {
        if (crate.slots[s]) {
            lastSlot = static_cast<int>(s);
        }
    }
    std::vector<double> change, write, readback;
    std::srand(7);
    for (int i = 0; i < samples; ++i) {
        const Channel channel{lastSlot, i % 4};
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + std::rand() % 900));
        const double changed = 100 + i;
        auto start = Clock::now();
        hvsim::setChannelValue(channel.slot, channel.channel, "V0Set", changed);
        change.push_back(waitForValue(channel.name("Rd"), changed, start, 30));

        // OUT is "@asyn(PORT,ADDR,TIMEOUT)PARAM".
        const std::string out = recordText(channel.name("St") + ".OUT");
        const auto open = out.find('(');
        const auto comma = out.find(',', open);
        const auto close = out.find(')', comma);
        const int address = std::atoi(out.substr(comma + 1).c_str());
        const std::string param = out.substr(close + 1);
        asynFloat64Client client(port.c_str(), address, param.c_str());
        client.setTimeout(30);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + std::rand() % 900));
        const double written = 200 + i;
        start = Clock::now();
        client.write(written);
        write.push_back(secondsSince(start));
        const auto done = Clock::now();
        readback.push_back(waitForValue(channel.name("Rd"), written, done, 30));
        std::printf("sample %d: change %.4f s, write %.4f s, readback %.4f s\n", i, change.back(),
                    write.back(), readback.back());
        std::fflush(stdout);
    }
    printSeries("change_to_record_s", change);
    printSeries("write_s", write);
    printSeries("readback_after_write_s", readback);
}

// The poll cycles' CPU at 0 latency with the noise amplitude given.
void measureCycleCpu(Poller &poller, double noise, const char *name)
{
    hvsim::setNoise(noise);
    poller.runCycle();
    // The callbacks of that cycle processed before the measured ones.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<double> thread;
    const double process = cpuSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
        const double before = threadCpuSeconds();
        poller.runCycle();
        thread.push_back(threadCpuSeconds() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    char series[96];
    std::snprintf(series, sizeof series, "cycle_thread_cpu_s_%s", name);
    printSeries(series, thread);
    std::printf("process_cpu_s_per_cycle_%s: %.4f (over %.1f s)\n", name,
                (cpuSeconds() - process) / 10, secondsSince(start));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s default|16 cycle|poll|scan|cpu\n", argv[0]);
        return 2;
    }
    const std::string crateName = argv[1];
    const std::string mode = argv[2];
    const int boards = std::atoi(argv[1]);
    const hvsim::CrateDescription crate = crateName == "default" ? hvsim::defaultCrate()
                                          : mode == "cpu"        ? bench::liveBenchCrate(boards)
                                                                 : bench::benchCrate(boards);
    hvsim::useCrate(crate);
    hvsim::setCallRecording(false);
    hvsim::setLatency(std::chrono::microseconds(0));
    hvsim::setLatencyPerValue(std::chrono::microseconds(0));

    bench::prepareDatabase();
    MorvaneSetPollPeriod(mode == "cycle" || mode == "cpu" ? "1000" : mode == "poll" ? "1" : "0");
    MorvaneSetEpicsPrefix(prefix.c_str());
    const std::string port = "PB";
    std::string error;
    const auto configured = Clock::now();
    if (bench::configureQuietly(port, "10.0.0.1", error) == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("crate: %s, mode: %s, records: %zu, configured in %.1f s\n", crateName.c_str(),
                mode.c_str(), bench::recordCount(), secondsSince(configured));
    {
        const bench::QuietConsole quiet;
        testIocInitOk();
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));

    if (mode == "cpu") {
        const auto poller = findPoller(port);
        measureCycleCpu(*poller, 0, "quiet");
        measureCycleCpu(*poller, 0.0005, "noise");
        bench::rampEveryChannel();
        measureCycleCpu(*poller, 0.0005, "live");
    } else if (mode == "cycle") {
        const auto poller = findPoller(port);
        hvsim::clearCalls();
        hvsim::setCallRecording(true);
        poller->runCycle();
        hvsim::setCallRecording(false);
        const auto calls = hvsim::calls();
        std::size_t reads = 0;
        for (const auto &call : calls) {
            reads += call.function == "CAENHV_GetError" ? 0 : 1;
        }
        std::printf("calls_per_cycle: %zu (without CAENHV_GetError: %zu), bound: %zu\n",
                    calls.size(), reads, bench::pollCallBound(crate));
        for (const int perValue : {0, 20}) {
            for (const int latency : {0, 1000}) {
                hvsim::setLatency(std::chrono::microseconds(latency));
                hvsim::setLatencyPerValue(std::chrono::microseconds(perValue));
                std::vector<double> times;
                for (int i = 0; i < 5; ++i) {
                    const auto start = Clock::now();
                    poller->runCycle();
                    times.push_back(secondsSince(start));
                }
                char name[96];
                std::snprintf(name, sizeof name, "cycle_s_latency_%dus_per_value_%dus", latency,
                              perValue);
                printSeries(name, times);
            }
        }
    } else {
        if (mode == "poll") {
            const double cpu = cpuSeconds();
            const auto start = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::printf("cpu_percent_of_one_core_latency_0: %.2f\n",
                        100 * (cpuSeconds() - cpu) / secondsSince(start));
        }
        hvsim::setLatency(std::chrono::microseconds(1000));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (mode == "poll") {
            const double cpu = cpuSeconds();
            const auto start = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::printf("cpu_percent_of_one_core_latency_1ms: %.2f\n",
                        100 * (cpuSeconds() - cpu) / secondsSince(start));
        }
        measureLatencies(port, crate, mode == "scan" ? 2 : 20);
    }
    std::fflush(stdout);
    // The port and its threads go with the process.
    std::_Exit(0);
}
