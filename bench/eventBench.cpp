// eventBench.cpp - event mode beside poll mode on 16 boards of 48 channels
// at 1 ms a wrapper call, with records in an in-process IOC (the real
// dbLoadRecords and iocInit), the crate sending its batches every 100 ms.
//
//   morvane_event_bench MODE
//
// MODE:
//   latency  two ports on the same crate, EV: in event mode and PB: in poll
//            mode at 1 s: the time a change made at the crate takes to reach
//            each port's input record, sample by sample at random phases
//   calls    the same two ports: the wrapper calls each port makes in 30 s
//            of a crate on which nothing changes (CAENHV_GetEventData is no
//            call on the crate)
//   reconnect-events, reconnect-poll
//            one port in that mode alone: how long the try of a
//            reconnection that finds the crate takes at 1 ms a call (event
//            mode's subscriptions, connection and full read are in it), 5
//            times
//   cpu-events, cpu-poll
//            one port in that mode alone: the process's CPU over 20 s at
//            1 ms a call (HVSIM_NOISE makes the crate live)
//   cuts     one port in event mode at 0 latency: 100 cuts of the link,
//            the memory, open files and threads after the first and after
//            the last
// The ports are configured and the IOC started at 0 latency; the latency is
// set afterwards.  Prints one "name: value" line per figure.
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

// The record support tables stay out of sight.
#define USE_TYPED_RSET
#include <callback.h>
#include <dbAccess.h>
#include <dbUnitTest.h>

#include "benchCrates.h"
#include "benchIoc.h"
#include "driverClock.h"
#include "drvMorvane.h"
#include "eventPortsCommand.h"
#include "linkWatch.h"
#include "pollPeriod.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// The CPU seconds of this process's threads but those named as the main
// thread: the simulated crate's event senders, which are the crate's work
// and not the IOC's (the main thread only sleeps while it measures).
double threadsCpuSecondsBesideTheCrate()
{
    const auto commOf = [](const std::string &task) {
        std::FILE *file = std::fopen((task + "/comm").c_str(), "r");
        char name[64] = {};
        if (file != nullptr) {
            if (std::fgets(name, sizeof name, file) == nullptr) {
                name[0] = '\0';
            }
            std::fclose(file);
        }
        return std::string(name);
    };
    const std::string mainName = commOf("/proc/self");
    double seconds = 0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return 0;
    }
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        if (commOf(task) == mainName) {
            continue;
        }
        std::FILE *file = std::fopen((task + "/stat").c_str(), "r");
        if (file == nullptr) {
            continue;
        }
        char line[1024] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        const char *afterName = read ? std::strrchr(line, ')') : nullptr;
        unsigned long user = 0;
        unsigned long system = 0;
        if (afterName != nullptr &&
            std::sscanf(afterName + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                        &system) == 2) {
            seconds += static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
    }
    closedir(dir);
    return seconds;
}

size_t entriesOf(const char *directory)
{
    size_t count = 0;
    if (DIR *dir = opendir(directory)) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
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
    std::fflush(stdout);
}

struct Port {
    std::string name;
    std::string prefix;
    Morvane *driver = nullptr;
};

Port configured(const std::string &name, const std::string &prefix, bool events, double period)
{
    MorvaneSetEpicsPrefix(prefix.c_str());
    MorvaneSetPollPeriod(std::to_string(period).c_str());
    MorvaneSetEventPorts(events ? 20500 : 0, events ? 20599 : 0);
    Port port{name, prefix, nullptr};
    std::string error;
    port.driver = bench::configureQuietly(name, "127.0.0.1", error);
    MorvaneSetEventPorts(0, 0);
    MorvaneSetPollPeriod("0");
    if (port.driver == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return port;
}

// Every I/O Intr record of the ports fits base's callback queue, as the
// user's guide asks of an IOC this size: a cut and its full read call back
// every record at once.
void startIoc()
{
    const bench::QuietConsole quiet;
    callbackSetQueueSize(80000);
    testIocInitOk();
}

// Seconds until every port's record shows the value, one figure per port.
void measureChange(const std::vector<Port> &ports, int samples)
{
    std::vector<std::vector<double>> seconds(ports.size());
    std::srand(7);
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + std::rand() % 900));
        const int channel = i % 8;
        const double value = 500 + i;
        char record[32];
        std::snprintf(record, sizeof record, "S15:C%02d:V0SET:Rd", channel);
        const auto start = Clock::now();
        hvsim::setChannelValue(15, channel, "V0Set", value);
        std::vector<bool> seen(ports.size(), false);
        size_t left = ports.size();
        while (left > 0 && secondsSince(start) < 30) {
            for (size_t p = 0; p < ports.size(); ++p) {
                if (!seen[p] && std::fabs(recordValue(ports[p].prefix + record) - value) < 1e-3) {
                    seen[p] = true;
                    seconds[p].push_back(secondsSince(start));
                    --left;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    for (size_t p = 0; p < ports.size(); ++p) {
        printSeries(("change_to_record_s_" + ports[p].name).c_str(), seconds[p]);
    }
}

// The calls of each port's handle over 30 s of a crate on which nothing
// changes.
void measureCalls(const std::vector<Port> &ports)
{
    hvsim::clearCalls();
    hvsim::setCallRecording(true);
    (void)ports;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(30));
    hvsim::setCallRecording(false);
    const double seconds = secondsSince(start);
    std::vector<int> handles;
    for (const hvsim::Call &call : hvsim::calls()) {
        if (std::find(handles.begin(), handles.end(), call.handle) == handles.end()) {
            handles.push_back(call.handle);
        }
    }
    for (const int handle : handles) {
        size_t calls = 0;
        std::string kinds;
        for (const hvsim::Call &call : hvsim::calls()) {
            if (call.handle == handle) {
                ++calls;
                if (kinds.find(call.function) == std::string::npos) {
                    kinds += " " + call.function;
                }
            }
        }
        std::printf("handle %d: %zu calls in %.1f s (%.1f a second):%s\n", handle, calls, seconds,
                    static_cast<double>(calls) / seconds, kinds.c_str());
    }
}

// One try of a reconnection that finds the crate: on the manual clock the
// link watch's tries wait for the clock, so that the try timed begins when
// the clock moves on, with the crate reachable again.
double reconnection(const Port &port)
{
    driverClock().useManual();
    const int before = port.driver->reconnects();
    hvsim::setReachable(false);
    while (port.driver->linkUp()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The first try, at once, fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    hvsim::setReachable(true);
    const auto start = Clock::now();
    driverClock().advance(LinkWatch::fastRetrySeconds);
    while (port.driver->reconnects() == before && secondsSince(start) < 60) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = secondsSince(start);
    driverClock().useReal();
    return seconds;
}

void measureCpu(double seconds)
{
    const double cpu = cpuSeconds();
    const double ioc = threadsCpuSecondsBesideTheCrate();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed = secondsSince(start);
    std::printf("cpu_percent_of_one_core_latency_1ms: %.2f, without the crate's event senders: "
                "%.2f (noise %g)\n",
                100 * (cpuSeconds() - cpu) / elapsed,
                100 * (threadsCpuSecondsBesideTheCrate() - ioc) / elapsed, hvsim::noise());
}

void measureCuts(const Port &port)
{
    driverClock().useManual();
    const auto cut = [&port] {
        hvsim::setReachable(false);
        while (port.driver->linkUp()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        hvsim::setReachable(true);
        const int before = port.driver->reconnects();
        while (port.driver->reconnects() == before) {
            driverClock().advance(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    const auto print = [](int cuts) {
        const bench::MemoryUse use = bench::memoryUse();
        std::printf("after %d cuts: resident %zu kB, heap %zu kB, files %zu, threads %zu, "
                    "simulator event threads %zu, sockets %zu, batches out %zu\n",
                    cuts, use.residentBytes / 1024, use.heapBytes / 1024,
                    entriesOf("/proc/self/fd") - 2, entriesOf("/proc/self/task") - 2,
                    hvsim::eventThreads(), hvsim::eventSockets(),
                    hvsim::outstandingEventBatches());
        std::fflush(stdout);
    };
    cut();
    print(1);
    for (int i = 2; i <= 100; ++i) {
        cut();
    }
    print(100);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s latency|calls|reconnect-events|reconnect-poll|cpu-events|"
                     "cpu-poll|cuts\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    hvsim::useCrate(bench::benchCrate(16));
    hvsim::setCallRecording(false);
    hvsim::setLatency(std::chrono::microseconds(0));
    hvsim::setEventPeriod(std::chrono::milliseconds(100));
    bench::prepareDatabase();
    std::vector<Port> ports;
    const auto start = Clock::now();
    if (mode == "latency" || mode == "calls") {
        ports.push_back(configured("EV", "EV:", true, 0));
        ports.push_back(configured("PB", "PB:", false, 1));
    } else if (mode == "cpu-events" || mode == "cuts" || mode == "reconnect-events") {
        ports.push_back(configured("EV", "EV:", true, 0));
    } else if (mode == "cpu-poll" || mode == "reconnect-poll") {
        ports.push_back(configured("PB", "PB:", false, 1));
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    std::printf("mode: %s, ports: %zu, records: %zu, configured in %.1f s\n", mode.c_str(),
                ports.size(), bench::recordCount(), secondsSince(start));
    startIoc();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (mode != "cuts") {
        hvsim::setLatency(std::chrono::microseconds(1000));
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    if (mode == "latency") {
        measureChange(ports, 20);
    } else if (mode == "calls") {
        measureCalls(ports);
    } else if (mode == "reconnect-events" || mode == "reconnect-poll") {
        std::vector<double> tries;
        for (int i = 0; i < 5; ++i) {
            tries.push_back(reconnection(ports.front()));
        }
        printSeries(("reconnection_try_s_" + ports.front().name).c_str(), tries);
    } else if (mode == "cuts") {
        measureCuts(ports.front());
    } else {
        measureCpu(20);
    }
    std::fflush(stdout);
    // The ports and their threads go with the process.
    std::_Exit(0);
}
