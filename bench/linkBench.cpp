// linkBench.cpp - a cut link and the reconnection of one port, with its
// records in an in-process IOC (the real dbLoadRecords and iocInit), on the
// simulator's default crate in scan mode (input records scan every second).
//
//   morvane_link_bench PART [CONSOLE_FILE]
//
// PART:
//   back       10 cuts in the first minute, each found by the records'
//              scans: the crate unreachable (hvsim::setReachable(false))
//              until 5 s after the port's link is down, then reachable again
//              at 10 points of the 1 s between two tries of the link watch;
//              the time until the link is up and until an input record has
//              processed again without alarm
//   long       the same after the first minute (tries every 10 s), at 5
//              points of the 10 s between two tries; the driver's clock is
//              manual, running at the real rate, and skips the first minute
//   long-real  one cut on the real clock, the crate back just after the
//              first try made 60 s into the cut (the worst point)
//   refusal    a read made as soon as the link is marked down (5 cuts); the
//              read that finds a cut and the time until asyn marks the port
//              disconnected (5 cuts); then in a cut the time of each of 300
//              reads and 300 writes through asyn's client, and whether a
//              refused write reaches the crate later
//   cycles     300 short cuts, each brought back by advancing the manual
//              driver clock: the resident set, heap, threads and open
//              sessions and the simulator's list buffers not freed after the
//              first and after later cuts, and the heap the simulator keeps
//              per log-in
//   cycles-real  the same with 100 cuts on the real clock (about 2 s a cut)
// The IOC's and the driver's console (stdout and stderr) go to CONSOLE_FILE
// (default /dev/null); the figures, one "name: value" line each, go to
// standard output.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CAENHVWrapper.h>
#include <alarm.h>
#include <asynPortClient.h>
// The record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>

#include "benchCrates.h"
#include "benchIoc.h"
#include "driverClock.h"
#include "drvMorvane.h"
#include "pollPeriod.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string port = "LB";
const std::string prefix = "LB:";
// The input record watched, and the output record written to in a cut.
const std::string inputRecord = prefix + "S00:C00:VMON:Rd";
const std::string outputRecord = prefix + "S00:C00:V0SET:St";

FILE *figures = stdout;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(figures, "failed: %s\n", why.c_str());
    std::fflush(figures);
    std::_Exit(1);
}

// Waits until done() holds, checking every millisecond; the seconds taken,
// or -1 after `limit` seconds.
double waitUntil(const std::function<bool()> &done, double limit)
{
    const auto start = Clock::now();
    while (!done()) {
        if (secondsSince(start) > limit) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return secondsSince(start);
}

void mustWait(const std::function<bool()> &done, double limit, const std::string &what)
{
    if (waitUntil(done, limit) < 0) {
        fail("not within " + std::to_string(limit) + " s: " + what);
    }
}

std::string recordText(const std::string &field)
{
    char text[MAX_STRING_SIZE] = {};
    long options = 0;
    long elements = 1;
    DBADDR address{};
    if (dbNameToAddr(field.c_str(), &address) != 0 ||
        dbGetField(&address, DBR_STRING, text, &options, &elements, nullptr) != 0) {
        fail("cannot read " + field);
    }
    return text;
}

long recordSeverity(const std::string &record)
{
    epicsInt32 value = 0;
    long options = 0;
    long elements = 1;
    DBADDR address{};
    const std::string field = record + ".SEVR";
    if (dbNameToAddr(field.c_str(), &address) != 0 ||
        dbGetField(&address, DBR_LONG, &value, &options, &elements, nullptr) != 0) {
        fail("cannot read " + field);
    }
    return value;
}

// The address and parameter of a record's "@asyn(PORT,ADDR,TIMEOUT)PARAM".
struct AsynLink {
    int address = 0;
    std::string parameter;
};

AsynLink asynLink(const std::string &field)
{
    const std::string link = recordText(field);
    const auto comma = link.find(',');
    const auto close = link.find(')', comma);
    if (comma == std::string::npos || close == std::string::npos) {
        fail(field + " holds no asyn link: " + link);
    }
    return {std::atoi(link.substr(comma + 1).c_str()), link.substr(close + 1)};
}

std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &task :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

std::size_t loginCalls()
{
    std::size_t count = 0;
    for (const hvsim::Call &call : hvsim::calls()) {
        count += call.function == "CAENHV_InitSystem" ? 1 : 0;
    }
    return count;
}

void printSeries(const std::string &name, std::vector<double> values, const char *unit = "s",
                 double scale = 1)
{
    std::sort(values.begin(), values.end());
    std::fprintf(figures, "%s_%s:", name.c_str(), unit);
    if (values.size() <= 20) {
        for (double value : values) {
            std::fprintf(figures, " %.4f", value * scale);
        }
    } else {
        std::fprintf(figures, " %zu values", values.size());
    }
    if (!values.empty()) {
        std::fprintf(figures, "  (median %.4f, max %.4f)", values[values.size() / 2] * scale,
                     values.back() * scale);
    }
    std::fprintf(figures, "\n");
    std::fflush(figures);
}

// The driver's clock made manual but kept running at the real rate by a
// thread of its own, so that it can skip time: the link watch then sees a
// cut as long as the time skipped and the time that really passed.
class SkippingClock {
public:
    SkippingClock()
    {
        driverClock().useManual();
        thread_ = std::thread([this] {
            auto last = Clock::now();
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const auto now = Clock::now();
                driverClock().advance(std::chrono::duration<double>(now - last).count());
                last = now;
            }
        });
    }
    ~SkippingClock()
    {
        stop_ = true;
        thread_.join();
    }
    SkippingClock(const SkippingClock &) = delete;
    SkippingClock &operator=(const SkippingClock &) = delete;

    void skip(double seconds) { driverClock().advance(seconds); }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The port with its records in a running IOC, and asyn clients on the
// watched input's and the written output's parameters.
class Bench {
public:
    Bench()
    {
        hvsim::useCrate(hvsim::defaultCrate());
        hvsim::setCallRecording(false);
        bench::prepareDatabase();
        MorvaneSetPollPeriod("0");
        MorvaneSetEpicsPrefix(prefix.c_str());
        std::string error;
        driver_ = bench::configureQuietly(port, "10.0.0.1", error);
        if (driver_ == nullptr) {
            fail(error);
        }
        testIocInitOk();
        const AsynLink input = asynLink(inputRecord + ".INP");
        const AsynLink output = asynLink(outputRecord + ".OUT");
        reader_ = std::make_unique<asynFloat64Client>(port.c_str(), input.address,
                                                      input.parameter.c_str());
        writer_ = std::make_unique<asynFloat64Client>(port.c_str(), output.address,
                                                      output.parameter.c_str());
        reader_->setTimeout(1);
        writer_->setTimeout(1);
        portUser_ = pasynManager->createAsynUser(nullptr, nullptr);
        if (pasynManager->connectDevice(portUser_, port.c_str(), -1) != asynSuccess) {
            fail("cannot connect to port " + port);
        }
        std::fprintf(figures, "crate: default, mode: scan, records: %zu\n", bench::recordCount());
        std::fflush(figures);
        settle();
    }

    bool linkUp() const { return driver_->linkUp(); }

    // asyn's own view of the port.
    bool portConnected() const
    {
        int yes = 0;
        return pasynManager->isConnected(portUser_, &yes) == asynSuccess && yes != 0;
    }

    bool read(double *value = nullptr) const
    {
        double ignored = 0;
        return reader_->read(value != nullptr ? value : &ignored) == asynSuccess;
    }

    bool write(double value) const { return writer_->write(value) == asynSuccess; }

    // Link up, the port connected and serving, the input record without
    // alarm.
    void settle() const
    {
        mustWait([this] { return linkUp() && portConnected() && read(); }, 30,
                 "the port serving again");
        mustWait([] { return recordSeverity(inputRecord) == NO_ALARM; }, 30,
                 inputRecord + " without alarm");
    }

    // The crate unreachable, and a read that finds it so; the seconds that
    // read took.
    double cut() const
    {
        hvsim::setReachable(false);
        const auto start = Clock::now();
        (void)read();
        const double seconds = secondsSince(start);
        mustWait([this] { return !linkUp(); }, 5, "the link marked down");
        return seconds;
    }

    // The crate unreachable until the records' scans find it so.
    void cutFoundByRecords() const
    {
        hvsim::setReachable(false);
        mustWait([this] { return !linkUp(); }, 5, "the link marked down");
    }

private:
    Morvane *driver_ = nullptr;
    std::unique_ptr<asynFloat64Client> reader_;
    std::unique_ptr<asynFloat64Client> writer_;
    asynUser *portUser_ = nullptr;
};

// Seconds from the crate's return until the link is up and until the input
// record has processed again without alarm.
struct Return {
    // From the link marked down to the crate's return, on the driver's clock
    // (which may have skipped time).
    double cut = -1;
    double linkUp = -1;
    double recordBack = -1;
};

// Waits for the next log-in try of the link watch, then `offset` seconds,
// and makes the crate reachable again; the link went down at `down` on the
// driver's clock.
Return bringBack(const Bench &bench, double offset, double down)
{
    const std::size_t tries = loginCalls();
    mustWait([tries] { return loginCalls() > tries; }, 15, "a try of the link watch");
    sleepSeconds(offset);
    if (recordSeverity(inputRecord) != INVALID_ALARM) {
        fail(inputRecord + " not in INVALID alarm in the cut");
    }
    hvsim::setReachable(true);
    const auto back = Clock::now();
    Return result;
    result.cut = driverClock().now() - down;
    mustWait(
        [&] {
            if (result.linkUp < 0 && bench.linkUp()) {
                result.linkUp = secondsSince(back);
            }
            return recordSeverity(inputRecord) == NO_ALARM;
        },
        30, inputRecord + " back without alarm");
    result.recordBack = secondsSince(back);
    hvsim::setCallRecording(false);
    if (result.linkUp < 0) {
        result.linkUp = result.recordBack;
    }
    return result;
}

// Points of an interval between two tries: from 0.02 of it to 0.98.
std::vector<double> phases(int count, double interval)
{
    std::vector<double> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(interval * (0.02 + 0.96 * i / (count - 1)));
    }
    return points;
}

void printReturns(const std::string &name, const std::vector<double> &offsets,
                  const std::vector<Return> &returns)
{
    std::vector<double> links, records;
    for (std::size_t i = 0; i < returns.size(); ++i) {
        std::fprintf(figures,
                     "%s sample %zu: cut %.1f s, back %.2f s after a try, link up %.4f s later, "
                     "record %.4f s later\n",
                     name.c_str(), i, returns[i].cut, offsets[i], returns[i].linkUp,
                     returns[i].recordBack);
        links.push_back(returns[i].linkUp);
        records.push_back(returns[i].recordBack);
    }
    printSeries(name + "_link_up_after_return", links);
    printSeries(name + "_record_back_after_return", records);
}

// Each cut starts at a random point of the records' scan period, and the
// records find it.  `beforeTry` runs once the link is down, before the try
// after which the crate comes back.
std::vector<Return> cutsAtPhases(const Bench &bench, const std::vector<double> &offsets,
                                 const std::function<void()> &beforeTry)
{
    std::vector<Return> returns;
    std::srand(7);
    for (const double offset : offsets) {
        bench.settle();
        sleepSeconds(0.001 * (std::rand() % 1000));
        hvsim::clearCalls();
        hvsim::setCallRecording(true);
        bench.cutFoundByRecords();
        const double down = driverClock().now();
        beforeTry();
        returns.push_back(bringBack(bench, offset, down));
    }
    return returns;
}

void measureBack(const Bench &bench)
{
    const std::vector<double> offsets = phases(10, 1);
    printReturns("first_minute", offsets, cutsAtPhases(bench, offsets, [] { sleepSeconds(5); }));
}

void measureLong(const Bench &bench)
{
    SkippingClock clock;
    const std::vector<double> offsets = phases(5, 10);
    printReturns("after_first_minute", offsets,
                 cutsAtPhases(bench, offsets, [&clock] { clock.skip(61); }));
}

void measureLongReal(const Bench &bench)
{
    const std::vector<double> offsets{0.02};
    printReturns("after_first_minute_real_clock", offsets,
                 cutsAtPhases(bench, offsets, [] { sleepSeconds(59.5); }));
}

// A read made as soon as the link is marked down, in each of 5 cuts; then
// in 5 cuts the time the read that finds the cut takes and the time until
// asyn marks the port disconnected; then 300 reads and 300 writes in a cut.
void measureRefusal(const Bench &bench)
{
    constexpr int cuts = 5;
    constexpr int requests = 300;
    int served = 0;
    std::vector<double> first;
    for (int i = 0; i < cuts; ++i) {
        bench.settle();
        (void)bench.cut();
        const auto start = Clock::now();
        served += bench.read() ? 1 : 0;
        first.push_back(secondsSince(start));
        hvsim::setReachable(true);
    }
    std::vector<double> finding, window;
    for (int i = 0; i < cuts; ++i) {
        bench.settle();
        finding.push_back(bench.cut());
        const auto down = Clock::now();
        while (bench.portConnected() && secondsSince(down) < 5) {
            std::this_thread::yield();
        }
        window.push_back(secondsSince(down));
        hvsim::setReachable(true);
    }

    bench.settle();
    const double before = hvsim::channelValue(0, 0, "V0Set");
    (void)bench.cut();
    mustWait([&bench] { return !bench.portConnected(); }, 5, "the port marked disconnected");
    std::vector<double> reads, writes;
    for (int i = 0; i < requests; ++i) {
        auto start = Clock::now();
        served += bench.read() ? 1 : 0;
        reads.push_back(secondsSince(start));
        start = Clock::now();
        served += bench.write(before + 1 + i) ? 1 : 0;
        writes.push_back(secondsSince(start));
    }
    hvsim::setReachable(true);
    bench.settle();
    sleepSeconds(2);
    const double after = hvsim::channelValue(0, 0, "V0Set");

    printSeries("read_at_once_after_link_down", first, "ms", 1e3);
    printSeries("read_that_finds_the_cut", finding, "ms", 1e3);
    printSeries("link_down_to_asyn_port_disconnected", window, "ms", 1e3);
    printSeries("read_in_cut", reads, "ms", 1e3);
    printSeries("write_in_cut", writes, "ms", 1e3);
    std::fprintf(figures, "requests_served_in_cuts: %d of %d\n", served, cuts + 2 * requests);
    std::fprintf(figures, "V0Set_before_cut: %.3f, after_return: %.3f (%s)\n", before, after,
                 before == after ? "no write of the cut reached the crate" : "CHANGED");
}

struct Footprint {
    std::size_t residentBytes = 0;
    std::size_t heapBytes = 0;
    std::size_t threads = 0;
    std::size_t sessions = 0;
    std::size_t buffers = 0;
};

Footprint footprint()
{
    const bench::MemoryUse use = bench::memoryUse();
    return {use.residentBytes, use.heapBytes, threadCount(), hvsim::openSessions(),
            hvsim::outstandingBuffers()};
}

// Local time with milliseconds, as the console's lines show it.
std::string wallClock(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[48];
    const std::size_t length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03lld",
                  static_cast<long long>(milliseconds));
    return text;
}

long difference(std::size_t a, std::size_t b)
{
    return static_cast<long>(a) - static_cast<long>(b);
}

// The heap the simulator itself keeps for each log-in (it never forgets a
// handle), from log-ins and log-outs made straight on it.
double simulatorHeapPerLogin(int logins)
{
    const std::size_t before = bench::memoryUse().heapBytes;
    for (int i = 0; i < logins; ++i) {
        int handle = -1;
        char address[] = "10.0.0.1";
        if (CAENHV_InitSystem(SY4527, 0, address, "admin", "admin", &handle) != 0) {
            fail("a log-in straight on the simulator failed");
        }
        (void)CAENHV_DeinitSystem(handle);
    }
    return static_cast<double>(difference(bench::memoryUse().heapBytes, before)) / logins;
}

// Cuts of the read that finds them, each over once the port serves again:
// on the manual clock, advanced by 1 s until the link is up, 300 cuts; on
// the real clock 100.
void measureCycles(const Bench &bench, bool manual)
{
    const int cuts = manual ? 300 : 100;
    if (manual) {
        driverClock().useManual();
    }
    const std::vector<int> marks{1, 10, 50, 100, 200, 300};
    std::vector<double> times;
    Footprint first;
    for (int n = 1; n <= cuts; ++n) {
        const auto start = Clock::now();
        const auto begun = std::chrono::system_clock::now();
        (void)bench.cut();
        hvsim::setReachable(true);
        if (manual) {
            mustWait(
                [&bench] {
                    driverClock().advance(1);
                    return waitUntil([&bench] { return bench.linkUp(); }, 0.1) >= 0;
                },
                10, "the link up on the manual clock");
        }
        bench.settle();
        times.push_back(secondsSince(start));
        // On the real clock a cut takes about 2 s: a try a second after the
        // first, and the scan that finds the port serving again.
        if (times.back() > (manual ? 1.5 : 3)) {
            std::fprintf(figures, "cut %d, begun %s, took %.3f s\n", n, wallClock(begun).c_str(),
                         times.back());
        }
        if (std::find(marks.begin(), marks.end(), n) == marks.end()) {
            continue;
        }
        sleepSeconds(1);
        const Footprint now = footprint();
        if (n == 1) {
            first = now;
        }
        const long heapGrowth = difference(now.heapBytes, first.heapBytes);
        std::fprintf(
            figures,
            "after_cut_%d: resident_kb %zu (%+ld), heap_kb %zu (%+ld), threads %zu, "
            "open_sessions %zu, list_buffers_not_freed %zu",
            n, now.residentBytes / 1024, difference(now.residentBytes, first.residentBytes) / 1024,
            now.heapBytes / 1024, heapGrowth / 1024, now.threads, now.sessions, now.buffers);
        if (n > 1) {
            std::fprintf(figures, ", heap per cut since cut 1: %.0f B",
                         static_cast<double>(heapGrowth) / (n - 1));
        }
        std::fprintf(figures, "\n");
        std::fflush(figures);
    }
    printSeries(manual ? "cut_and_return_manual_clock" : "cut_and_return_real_clock", times);
    std::fprintf(figures, "simulator_heap_per_login_B: %.0f\n", simulatorHeapPerLogin(cuts));
}

// The console into a file (or /dev/null) for the rest of the process; the
// figures keep the standard output.
void redirectConsole(const char *file)
{
    const int out = dup(STDOUT_FILENO);
    figures = fdopen(out, "w");
    const int console = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (figures == nullptr || console < 0) {
        std::perror(file);
        std::exit(1);
    }
    std::fflush(nullptr);
    dup2(console, STDOUT_FILENO);
    dup2(console, STDERR_FILENO);
    close(console);
}

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> parts{"back",    "long",   "long-real",
                                         "refusal", "cycles", "cycles-real"};
    if (argc < 2 || std::find(parts.begin(), parts.end(), argv[1]) == parts.end()) {
        std::fprintf(stderr,
                     "usage: %s back|long|long-real|refusal|cycles|cycles-real [CONSOLE_FILE]\n",
                     argv[0]);
        return 2;
    }
    const std::string part = argv[1];
    redirectConsole(argc > 2 ? argv[2] : "/dev/null");
    std::fprintf(figures, "part: %s\n", part.c_str());
    const Bench bench;
    if (part == "back") {
        measureBack(bench);
    } else if (part == "long") {
        measureLong(bench);
    } else if (part == "long-real") {
        measureLongReal(bench);
    } else if (part == "refusal") {
        measureRefusal(bench);
    } else {
        measureCycles(bench, part == "cycles");
    }
    std::fflush(figures);
    // The port and its threads go with the process.
    std::_Exit(0);
}
