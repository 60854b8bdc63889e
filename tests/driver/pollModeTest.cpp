// pollModeTest.cpp - the poll period setting and what poll mode changes in
// the macro texts of the records: only the input scans, the outputs'
// readback and the health records.
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driverSupport.h"
#include "pollPeriod.h"
#include "poller.h"

using namespace drivertest;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

struct PeriodCase {
    const char *text;
    std::optional<double> seconds;
    const char *problem;
};

void PrintTo(const PeriodCase &c, std::ostream *os)
{
    *os << (c.text == nullptr ? "null" : "\"" + std::string(c.text) + "\"");
}

class PollPeriodTexts : public testing::TestWithParam<PeriodCase> {};

TEST_P(PollPeriodTexts, AreZeroOrFiniteNumbersWithinTheLimits)
{
    const PeriodCase &c = GetParam();
    std::string problem;
    const std::optional<double> seconds = parsePollPeriod(c.text, problem);
    if (c.seconds) {
        ASSERT_TRUE(seconds) << problem;
        EXPECT_EQ(*seconds, *c.seconds);
    } else {
        EXPECT_FALSE(seconds);
        EXPECT_EQ(problem, c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PollPeriodTexts,
    testing::Values(
        PeriodCase{"0", 0.0, ""}, PeriodCase{"1", 1.0, ""}, PeriodCase{"0.25", 0.25, ""},
        PeriodCase{"1e1", 10.0, ""}, PeriodCase{nullptr, std::nullopt, "no period given"},
        PeriodCase{"", std::nullopt, "no period given"},
        PeriodCase{"-1", std::nullopt, "'-1' is negative"},
        PeriodCase{"-0.5", std::nullopt, "'-0.5' is negative"},
        PeriodCase{"fast", std::nullopt, "'fast' is not a number of seconds"},
        PeriodCase{"1s", std::nullopt, "'1s' is not a number of seconds"},
        PeriodCase{"nan", std::nullopt, "'nan' is not a finite number of seconds"},
        PeriodCase{"inf", std::nullopt, "'inf' is not a finite number of seconds"},
        PeriodCase{"1e999", std::nullopt, "'1e999' is not a finite number of seconds"},
        PeriodCase{"0.01", 0.01, ""}, PeriodCase{"86400", 86400.0, ""}, PeriodCase{"0.0", 0.0, ""},
        PeriodCase{"0.0099", std::nullopt, "'0.0099' is shorter than the shortest period, 0.01 s"},
        PeriodCase{"1e-6", std::nullopt, "'1e-6' is shorter than the shortest period, 0.01 s"},
        PeriodCase{"1e-300", std::nullopt, "'1e-300' is shorter than the shortest period, 0.01 s"},
        PeriodCase{"86400.5", std::nullopt, "'86400.5' is longer than the longest period, 86400 s"},
        PeriodCase{"1e9", std::nullopt, "'1e9' is longer than the longest period, 86400 s"}));

TEST(PollPeriodCommand, RefusesABadValueInOneLineAndKeepsThePeriod)
{
    registerSupport();
    const ShellRun set = runScript("MorvaneSetPollPeriod 2.5\n");
    EXPECT_THAT(set.console.err, IsEmpty());
    EXPECT_EQ(pollPeriod(), 2.5);
    const ShellRun refused = runScript("MorvaneSetPollPeriod -3\n");
    EXPECT_EQ(refused.console.err,
              "MorvaneSetPollPeriod: refused, the period is unchanged: '-3' is negative\n");
    EXPECT_EQ(pollPeriod(), 2.5);
    const ShellRun tooShort = runScript("MorvaneSetPollPeriod 1e-6\n");
    EXPECT_EQ(tooShort.console.err, "MorvaneSetPollPeriod: refused, the period is unchanged: "
                                    "'1e-6' is shorter than the shortest period, 0.01 s\n");
    EXPECT_EQ(pollPeriod(), 2.5);
    MorvaneSetPollPeriod("0");
    EXPECT_EQ(pollPeriod(), 0.0);
}

// The poll-mode line of a configuration shows the period as it was set.
TEST(PollPeriodCommand, TheConsoleShowsThePeriodAsSet)
{
    registerSupport();
    const struct {
        const char *period;
        const char *line;
    } cases[] = {
        {"1", "Poll mode: every 1 s\n"},
        {"0.5", "Poll mode: every 0.5 s\n"},
        {"0.01", "Poll mode: every 0.01 s\n"},
        {"86400", "Poll mode: every 86400 s\n"},
        // Not as a float holds it (12345.650390625, which shows 12345.7).
        {"12345.65", "Poll mode: every 12345.6 s\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.period);
        MorvaneSetPollPeriod(c.period);
        hvsim::useCrate(smallCrate());
        const Console console = configure(uniquePort("pollline"));
        MorvaneSetPollPeriod("0");
        EXPECT_THAT(console.out, HasSubstr(c.line));
    }
}

// The file name of the template a record was loaded from.
std::string templateOf(const LoadCall &call)
{
    return call.file.substr(call.file.rfind('/') + 1);
}

// Every occurrence of from in text replaced by to.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct Loads {
    std::string port;
    std::vector<LoadCall> calls;
};

// The PARAM of a macro text.
std::string paramOf(const LoadCall &call)
{
    const auto at = call.macros.find("PARAM=") + 6;
    return call.macros.substr(at, call.macros.find(',', at) - at);
}

bool isOutput(const LoadCall &call)
{
    const std::string file = templateOf(call);
    return file == "ao.template" || file == "bo.template" || file == "longout.template" ||
           file == "stringout.template";
}

// The macro text a record gets in poll mode, made from the one it gets
// without: inputs scan I/O Intr; the outputs of items that have input
// records (the polled ones) follow the readback.
std::string inPollMode(const LoadCall &call, const std::set<std::string> &polled)
{
    std::string macros = replaced(call.macros, "SCAN=1 second", "SCAN=I/O Intr");
    if (isOutput(call) && polled.count(paramOf(call)) != 0) {
        macros += ",READBACK=1";
    }
    return macros;
}

Loads loadsOf(double period, const std::string &prefix)
{
    MorvaneSetEpicsPrefix(prefix.c_str());
    MorvaneSetPollPeriod(std::to_string(period).c_str());
    deleteRecords();
    clearLoadCalls();
    hvsim::useCrate(smallCrate());
    const std::string port = uniquePort("poll");
    (void)configure(port);
    MorvaneSetPollPeriod("0");
    Loads loads{port, loadCalls()};
    deleteRecords();
    return loads;
}

// The status summaries of smallCrate(): slot 0's (its channels have a
// status word; slot 2's board has no channels) and the crate's, as
// (template, record name) in the order they are loaded.
const std::vector<std::pair<std::string, std::string>> smallCrateSummaries = {
    {"longin.template", "SUM:S00:ON:Rd"},      {"longin.template", "SUM:S00:RAMPING:Rd"},
    {"longin.template", "SUM:S00:TRIPPED:Rd"}, {"bi.template", "SUM:S00:FAULT:Rd"},
    {"longin.template", "SUM:ON:Rd"},          {"longin.template", "SUM:RAMPING:Rd"},
    {"longin.template", "SUM:TRIPPED:Rd"},     {"bi.template", "SUM:FAULT:Rd"},
};

// The R of a macro text.
std::string recordOf(const LoadCall &call)
{
    const auto at = call.macros.find(",R=") + 3;
    return call.macros.substr(at, call.macros.find(',', at) - at);
}

TEST(PollModeRecords, DifferOnlyInScanReadbackAndTheHealthRecordsAndSummaries)
{
    registerSupport();
    const std::string prefix = uniquePrefix("PLM");
    const Loads plainLoads = loadsOf(0, prefix);
    const Loads polledLoads = loadsOf(5, prefix + "X");
    const std::vector<LoadCall> &plain = plainLoads.calls;
    const std::vector<LoadCall> &polled = polledLoads.calls;
    ASSERT_FALSE(plain.empty());
    for (const LoadCall &call : plain) {
        EXPECT_NE(recordOf(call).rfind("SUM:", 0), 0u) << "no summaries in scan mode";
    }
    const size_t health = 3;
    ASSERT_EQ(polled.size(), plain.size() + health + smallCrateSummaries.size());
    std::set<std::string> withInputs;
    for (const LoadCall &call : plain) {
        if (!isOutput(call)) {
            withInputs.insert(paramOf(call));
        }
    }
    size_t readbacks = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(polled[i].file, plain[i].file);
        const std::string expected = replaced(
            replaced(inPollMode(plain[i], withInputs), "P=" + prefix + ",", "P=" + prefix + "X,"),
            "PORT=" + plainLoads.port + ",", "PORT=" + polledLoads.port + ",");
        EXPECT_EQ(polled[i].macros, expected);
        readbacks += polled[i].macros.find("READBACK=1") != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(readbacks, 0u) << "the outputs of read-write items follow the readback";
    std::vector<std::string> healthTemplates;
    for (size_t i = plain.size(); i < polled.size(); ++i) {
        EXPECT_THAT(polled[i].macros, HasSubstr("SCAN=I/O Intr"));
        if (i < plain.size() + health) {
            healthTemplates.push_back(templateOf(polled[i]));
        }
    }
    EXPECT_EQ(healthTemplates,
              (std::vector<std::string>{"ai.template", "longin.template", "longin.template"}));
    EXPECT_THAT(polled[plain.size()].macros, HasSubstr("R=DRV:POLL_CYCLE:Rd"));
    for (size_t i = 0; i < smallCrateSummaries.size(); ++i) {
        const LoadCall &call = polled[plain.size() + health + i];
        EXPECT_EQ(templateOf(call), smallCrateSummaries[i].first);
        EXPECT_EQ(recordOf(call), smallCrateSummaries[i].second);
        std::string param = smallCrateSummaries[i].second;
        param = replaced(param.substr(0, param.size() - 3), ":", "_");
        EXPECT_EQ(paramOf(call), param);
        if (templateOf(call) == "bi.template") {
            EXPECT_THAT(call.macros, HasSubstr(",MASK=1,"));
            EXPECT_THAT(call.macros, HasSubstr(",OSV=MAJOR"));
        }
    }
}

// A port in poll mode without an IOC: MorvaneConfig ran the first cycle,
// and only the test runs more.
class PolledPort : public testing::Test {
protected:
    void SetUp() override { registerSupport(); }

    std::string configured(const char *period)
    {
        MorvaneSetPollPeriod(period);
        hvsim::useCrate(smallCrate());
        const std::string port = uniquePort("polled");
        (void)configure(port);
        MorvaneSetPollPeriod("0");
        return port;
    }

    void TearDown() override
    {
        hvsim::setLatency(std::chrono::microseconds(0));
        hvsim::setLatencyPerValue(std::chrono::microseconds(0));
        hvsim::clearFaults();
    }
};

// Waits until done() holds, for at most seconds.
bool waitFor(double seconds, const std::function<bool()> &done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(PolledPort, ReadsComeFromTheLastCycle)
{
    const std::string port = configured("1000");
    ASSERT_NE(findPoller(port), nullptr);
    hvsim::setChannelValue(0, 1, "IMon", 7.25);
    hvsim::clearCalls();
    EXPECT_EQ(readFloat64(port, "S00_C01_IMON").value, 2.5) << "the value of the first cycle";
    EXPECT_EQ(readUInt32Digital(port, "S00_C01_STATUS", 0xFFFFFFFF).value, 5u);
    EXPECT_TRUE(hvsim::calls().empty()) << "a read of a polled item makes no wrapper call";
    findPoller(port)->runCycle();
    EXPECT_EQ(readFloat64(port, "S00_C01_IMON").value, 7.25);
    EXPECT_EQ(readInt32(port, "DRV_POLL_OVERRUNS").value, 0);
    EXPECT_EQ(readInt32(port, "DRV_POLL_FAILED").value, 0);
}

// A write, and what a read of the item gives afterwards (nullopt: the read
// failed).
struct PolledWrite {
    const char *what;
    std::function<Result(const std::string &port)> write;
    std::function<std::optional<double>(const std::string &port)> read;
    double readBack;
};

template <typename T> std::optional<double> valueOf(const Reply<T> &reply)
{
    return reply.status == asynSuccess ? std::optional<double>(reply.value) : std::nullopt;
}

std::function<std::optional<double>(const std::string &)> float64Of(const std::string &param)
{
    return [param](const std::string &port) { return valueOf(readFloat64(port, param)); };
}

std::function<std::optional<double>(const std::string &)> int32Of(const std::string &param)
{
    return [param](const std::string &port) { return valueOf(readInt32(port, param)); };
}

std::function<std::optional<double>(const std::string &)> bitsOf(const std::string &param)
{
    return [param](const std::string &port) {
        return valueOf(readUInt32Digital(port, param, 0xFFFFFFFF));
    };
}

// A polled item's write that the crate took is the item's value at once, as
// the crate holds it, before any cycle has read it: the records never see a
// value read before the write after it (the parameter library's callbacks
// follow the write, as asyn's base class makes them).
TEST_F(PolledPort, AWriteTheCrateTookIsTheItemsValueAtOnce)
{
    const std::string port = configured("1000");
    const PolledWrite writes[] = {
        {"channel numeric",
         [](const std::string &p) { return writeFloat64(p, "S00_C00_V0SET", 1234.5); },
         float64Of("S00_C00_V0SET"), 1234.5},
        {"channel numeric, as the crate's 32-bit float",
         [](const std::string &p) { return writeFloat64(p, "S00_C01_V0SET", 0.1); },
         float64Of("S00_C01_V0SET"), static_cast<double>(0.1f)},
        {"channel on/off",
         [](const std::string &p) { return writeUInt32Digital(p, "S00_C01_PW", 0, 1); },
         bitsOf("S00_C01_PW"), 0},
        {"board on/off",
         [](const std::string &p) { return writeUInt32Digital(p, "S00_CLKEN", 1, 1); },
         bitsOf("S00_CLKEN"), 1},
        {"board's channel status word, the whole word as sent",
         [](const std::string &p) { return writeUInt32Digital(p, "S00_CHSTAT", 8, 8); },
         bitsOf("S00_CHSTAT"), 8},
        {"channel binary",
         [](const std::string &p) { return writeInt32(p, "S00_C00_CHTOGROUP", 9); },
         int32Of("S00_C00_CHTOGROUP"), 9},
        {"integer property", [](const std::string &p) { return writeInt32(p, "C_HVCLKCONF", 77); },
         int32Of("C_HVCLKCONF"), 77},
        {"float property",
         [](const std::string &p) { return writeFloat64(p, "C_TEMPALARM", 61.5); },
         float64Of("C_TEMPALARM"), 61.5},
    };
    for (const PolledWrite &write : writes) {
        SCOPED_TRACE(write.what);
        EXPECT_EQ(write.write(port).status, asynSuccess);
        hvsim::clearCalls();
        EXPECT_EQ(write.read(port), write.readBack);
        EXPECT_TRUE(hvsim::calls().empty()) << "the read is served from the parameter library";
    }

    const char name[] = "renamed";
    EXPECT_EQ(writeOctet(port, "C_NAME", name, sizeof name - 1).status, asynSuccess);
    char buffer[64] = "";
    EXPECT_EQ(readOctet(port, "C_NAME", buffer, sizeof buffer).status, asynSuccess);
    EXPECT_STREQ(buffer, name);
}

// A write that sent nothing, or that the crate refused, leaves the value the
// last cycle read.
TEST_F(PolledPort, AWriteTheCrateDidNotTakeLeavesTheValueRead)
{
    const std::string port = configured("1000");
    hvsim::Fault refusal;
    refusal.call = "CAENHV_SetChParam";
    refusal.parameter = "V0Set";
    refusal.channel = 0;
    refusal.result = hvsim::resultWriteError;
    hvsim::addFault(refusal);
    const PolledWrite writes[] = {
        {"a read-only item, which a write leaves as it is",
         [](const std::string &p) { return writeFloat64(p, "S00_C01_IMON", 99); },
         float64Of("S00_C01_IMON"), 2.5},
        {"a write the crate refuses",
         [](const std::string &p) { return writeFloat64(p, "S00_C00_V0SET", 777); },
         float64Of("S00_C00_V0SET"), 100},
        {"a value no 32-bit float holds, never sent",
         [](const std::string &p) {
             return writeFloat64(p, "S00_C01_V0SET", std::numeric_limits<double>::infinity());
         },
         float64Of("S00_C01_V0SET"), 101},
    };
    for (const PolledWrite &write : writes) {
        SCOPED_TRACE(write.what);
        (void)write.write(port);
        EXPECT_EQ(write.read(port), write.readBack);
    }
}

// The status summaries of a polled port with records: counted from the
// last cycle, served from the poller's table as its items are, refused to
// clients' writes; a status word the crate refuses makes its board's and
// the crate's unreadable.
TEST_F(PolledPort, SummariesCountTheLastCyclesStatusWords)
{
    MorvaneSetEpicsPrefix(uniquePrefix("PSUM").c_str());
    const std::string port = configured("1000");
    struct Counts {
        int on, ramping, tripped;
        epicsUInt32 fault;
    };
    const auto expectCounts = [&port](const std::string &scope, const Counts &counts) {
        SCOPED_TRACE(scope);
        EXPECT_EQ(readInt32(port, "SUM_" + scope + "ON").value, counts.on);
        EXPECT_EQ(readInt32(port, "SUM_" + scope + "RAMPING").value, counts.ramping);
        EXPECT_EQ(readInt32(port, "SUM_" + scope + "TRIPPED").value, counts.tripped);
        EXPECT_EQ(readUInt32Digital(port, "SUM_" + scope + "FAULT", 1).value, counts.fault);
    };
    // Both channels of slot 0 start with status 5: on, ramping down.
    expectCounts("S00_", {2, 2, 0, 0});
    expectCounts("", {2, 2, 0, 0});
    EXPECT_THAT(parameters(port), testing::Not(testing::Contains("SUM_S02_ON Int32")))
        << "slot 2's board has no channels";

    hvsim::setChannelValue(0, 1, "Status", 512);
    findPoller(port)->runCycle();
    expectCounts("S00_", {1, 1, 1, 1});
    expectCounts("", {1, 1, 1, 1});
    hvsim::clearCalls();
    EXPECT_NE(writeInt32(port, "SUM_TRIPPED", 0).status, asynSuccess);
    EXPECT_NE(writeUInt32Digital(port, "SUM_S00_FAULT", 0, 1).status, asynSuccess);
    EXPECT_TRUE(hvsim::calls().empty()) << "a summary's write sends nothing";
    expectCounts("", {1, 1, 1, 1});

    hvsim::Fault fault;
    fault.call = "CAENHV_GetChParam";
    fault.slot = 0;
    fault.channel = 0;
    fault.parameter = "Status";
    hvsim::addFault(fault);
    findPoller(port)->runCycle();
    EXPECT_NE(readInt32(port, "SUM_S00_ON").status, asynSuccess);
    EXPECT_NE(readUInt32Digital(port, "SUM_FAULT", 1).status, asynSuccess);
    hvsim::clearFaults();
    findPoller(port)->runCycle();
    EXPECT_EQ(readInt32(port, "SUM_S00_ON").status, asynSuccess);
    EXPECT_EQ(readUInt32Digital(port, "SUM_FAULT", 1).status, asynSuccess);
    deleteRecords();
}

TEST_F(PolledPort, FailedReadsAndOverrunsAreCounted)
{
    const std::string port = configured("1000");
    hvsim::Fault fault;
    fault.call = "CAENHV_GetChParam";
    fault.slot = 0;
    fault.channel = 0;
    fault.parameter = "IMon";
    hvsim::addFault(fault);
    findPoller(port)->runCycle();
    EXPECT_EQ(readInt32(port, "DRV_POLL_FAILED").value, 2) << "the list call and channel 0";
    EXPECT_NE(readFloat64(port, "S00_C00_IMON").status, asynSuccess);
    EXPECT_EQ(readFloat64(port, "S00_C01_IMON").status, asynSuccess);
    hvsim::clearFaults();
    findPoller(port)->runCycle();
    EXPECT_EQ(readFloat64(port, "S00_C00_IMON").status, asynSuccess);
    EXPECT_EQ(readInt32(port, "DRV_POLL_FAILED").value, 0);

    hvsim::setLatencyPerValue(std::chrono::milliseconds(2));
    const std::string slow = configured("0.01");
    EXPECT_EQ(readInt32(slow, "DRV_POLL_OVERRUNS").value, 1) << "the first cycle overran";
    findPoller(slow)->runCycle();
    EXPECT_EQ(readInt32(slow, "DRV_POLL_OVERRUNS").value, 2);
    EXPECT_GT(readFloat64(slow, "DRV_POLL_CYCLE").value, 0.01);
}

// The IOC's hooks start the pollers at every iocInit and stop them at every
// shutdown; a process can run its IOC more than once (dbUnitTest programs
// do).  A stop that comes while a cycle is under way must not keep the
// poller from cycling once started again.
TEST_F(PolledPort, StartedAgainAfterAStopDuringACycleItCyclesAgain)
{
    const std::string port = configured("0.05");
    const std::shared_ptr<Poller> poller = findPoller(port);
    ASSERT_NE(poller, nullptr);
    // Each call takes 20 ms: a cycle is far longer than the period, and the
    // thread is in one nearly all the time.
    hvsim::setLatency(std::chrono::milliseconds(20));
    hvsim::clearCalls();
    poller->start();
    ASSERT_TRUE(waitFor(10, [] { return !hvsim::calls().empty(); }));
    poller->stop();
    hvsim::setLatency(std::chrono::microseconds(0));

    poller->start();
    EXPECT_TRUE(poller->running());
    hvsim::clearCalls();
    EXPECT_TRUE(waitFor(2, [] { return !hvsim::calls().empty(); }))
        << "no wrapper call in 2 s at a period of 0.05 s";
    poller->stop();
}

}  // namespace
