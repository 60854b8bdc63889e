// eventModeTest.cpp - the event ports setting, and what event mode changes
// in a port's configuration: its records, its console, and its fallback to
// polling where the crate sends no events.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driverSupport.h"
#include "eventPortsCommand.h"
#include "pollPeriod.h"
#include "poller.h"

using namespace drivertest;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

struct RangeCase {
    int first;
    int last;
    bool on;
    const char *problem;
};

void PrintTo(const RangeCase &c, std::ostream *os)
{
    *os << c.first << " to " << c.last;
}

class EventPortRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(EventPortRanges, LieWithinTheVendorsShortPorts)
{
    const RangeCase &c = GetParam();
    std::string problem;
    const std::optional<EventPorts> ports = checkEventPorts(c.first, c.last, problem);
    if (c.problem == nullptr) {
        ASSERT_TRUE(ports) << problem;
        EXPECT_EQ(ports->on(), c.on);
        EXPECT_EQ(ports->first, c.on ? c.first : 0);
        EXPECT_EQ(ports->last, c.on ? c.last : 0);
    } else {
        EXPECT_FALSE(ports);
        EXPECT_EQ(problem, c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventPortRanges,
    testing::Values(RangeCase{0, 0, false, nullptr}, RangeCase{1024, 1024, true, nullptr},
                    RangeCase{10001, 10010, true, nullptr}, RangeCase{32767, 32767, true, nullptr},
                    RangeCase{1024, 32767, true, nullptr},
                    RangeCase{1023, 2000, false, "the range 1023 to 2000 is not within 1024 to 32767"},
                    RangeCase{30000, 32768, false,
                              "the range 30000 to 32768 is not within 1024 to 32767"},
                    RangeCase{0, 2000, false, "the range 0 to 2000 is not within 1024 to 32767"},
                    RangeCase{2000, 0, false, "the range 2000 to 0 is not within 1024 to 32767"},
                    RangeCase{-5, -1, false, "the range -5 to -1 is not within 1024 to 32767"},
                    RangeCase{65535, 65535, false,
                              "the range 65535 to 65535 is not within 1024 to 32767"},
                    RangeCase{2001, 2000, false, "the range 2001 to 2000 ends before it begins"}));

TEST(EventPortsCommand, RefusesABadRangeInOneLineAndKeepsTheSetting)
{
    registerSupport();
    const ShellRun set = runScript("MorvaneSetEventPorts 20100 20109\n");
    EXPECT_THAT(set.console.err, IsEmpty());
    EXPECT_EQ(eventPorts().first, 20100);
    EXPECT_EQ(eventPorts().last, 20109);
    for (const char *bad : {"MorvaneSetEventPorts 80 90\n", "MorvaneSetEventPorts 20109 20100\n"}) {
        const ShellRun refused = runScript(bad);
        EXPECT_THAT(refused.console.err,
                    HasSubstr("MorvaneSetEventPorts: refused, the event ports are unchanged: "));
        EXPECT_EQ(std::count(refused.console.err.begin(), refused.console.err.end(), '\n'), 1);
        EXPECT_EQ(eventPorts().first, 20100);
        EXPECT_EQ(eventPorts().last, 20109);
    }
    (void)runScript("MorvaneSetEventPorts 0 0\n");
    EXPECT_FALSE(eventPorts().on());
}

std::string templateOf(const LoadCall &call)
{
    return call.file.substr(call.file.rfind('/') + 1);
}

std::string recordOf(const LoadCall &call)
{
    const auto at = call.macros.rfind(",R=") + 3;
    return call.macros.substr(at, call.macros.find(',', at) - at);
}

struct Configured {
    std::string port;
    Console console;
    std::vector<LoadCall> loads;
};

Configured configuredWith(const std::string &prefix, double pollPeriod, bool events,
                          int systemType = 2,
                          const hvsim::CrateDescription &crate = smallCrate())
{
    MorvaneSetEpicsPrefix(prefix.c_str());
    MorvaneSetPollPeriod(std::to_string(pollPeriod).c_str());
    if (events) {
        MorvaneSetEventPorts(20110, 20119);
    }
    deleteRecords();
    clearLoadCalls();
    hvsim::useCrate(crate);
    Configured configured{uniquePort("events"), {}, {}};
    configured.console = configure(configured.port, systemType, "127.0.0.1");
    MorvaneSetPollPeriod("0");
    MorvaneSetEventPorts(0, 0);
    configured.loads = loadCalls();
    deleteRecords();
    return configured;
}

// Event mode's records are poll mode's, with its three health records more.
TEST(EventModeRecords, ArePollModesWithTheEventHealthRecords)
{
    registerSupport();
    const std::string prefix = uniquePrefix("EVR");
    const Configured polled = configuredWith(prefix, 1, false);
    const Configured events = configuredWith(prefix + "X", 0, true, 1);
    ASSERT_EQ(events.loads.size(), polled.loads.size() + 3);
    for (size_t i = 0; i < polled.loads.size(); ++i) {
        EXPECT_EQ(templateOf(events.loads[i]), templateOf(polled.loads[i]));
        EXPECT_EQ(recordOf(events.loads[i]), recordOf(polled.loads[i]));
    }
    std::vector<std::string> health;
    for (size_t i = polled.loads.size(); i < events.loads.size(); ++i) {
        EXPECT_THAT(events.loads[i].macros, HasSubstr("SCAN=I/O Intr"));
        health.push_back(templateOf(events.loads[i]) + " " + recordOf(events.loads[i]));
    }
    EXPECT_EQ(health, (std::vector<std::string>{"longin.template DRV:EVENTS:Rd",
                                                "ai.template DRV:EVENT_AGE:Rd",
                                                "longin.template DRV:EVENTS_SKIPPED:Rd"}));
}

// The longest health record, DRV:EVENTS_SKIPPED:Rd (21 characters, one
// more than poll mode's longest), counts in the check of the record names'
// length: on a crate of one short property, it decides.
TEST(EventModeRecords, TheirNamesCountInTheLengthCheck)
{
    registerSupport();
    const std::string stem = uniquePrefix("EVL");
    const auto prefixOf = [&stem](const std::string &tail) {
        return stem.substr(0, stem.size() - 1) + tail +
               std::string(60 - 21 + 1 - stem.size() - tail.size(), 'L') + ":";
    };
    const hvsim::CrateDescription crate =
        crateWith({property("T", hvsim::propReal, hvsim::modeRO, 20)});
    const Configured polled = configuredWith(prefixOf("P"), 1, false, 1, crate);
    EXPECT_THAT(polled.console.err, IsEmpty());
    EXPECT_THAT(polled.loads, Not(IsEmpty()));
    const Configured events = configuredWith(prefixOf("E"), 0, true, 1, crate);
    EXPECT_THAT(events.console.err, HasSubstr("no records loaded: its longest record name would "
                                              "have 61 characters"));
    EXPECT_THAT(events.loads, IsEmpty());
}

// An SY2527 subscribes nothing and polls every item, at the poll period or
// else every second, and says so once.
TEST(EventModeFallback, AnSY2527PollsInstead)
{
    registerSupport();
    for (const double period : {0.0, 2.5}) {
        SCOPED_TRACE(period);
        hvsim::clearCalls();
        const Configured events = configuredWith(uniquePrefix("EVF"), period, true, 1);
        const std::string every = period > 0 ? "every 2.5 s" : "every 1 s";
        EXPECT_THAT(events.console.out,
                    HasSubstr("Morvane port '" + events.port + "': an SY2527 sends no events; " +
                              "the port polls " + every + (period > 0 ? "\n" : " instead\n")));
        for (const std::string &call : hvsim::callStrings()) {
            EXPECT_THAT(call, Not(HasSubstr("Subscribe")));
        }
        const std::shared_ptr<Poller> poller = findPoller(events.port);
        ASSERT_NE(poller, nullptr);
        const Reply<epicsFloat64> v0set = readFloat64(events.port, "S00_C01_V0SET");
        EXPECT_EQ(v0set.status, asynSuccess);
        EXPECT_EQ(v0set.value, 101);
        Morvane *driver = driverOf(events.port);
        ASSERT_NE(driver, nullptr);
        driver->logOut();
    }
}

}  // namespace
