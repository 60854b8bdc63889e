// eventPortTest.cpp - event mode of a port on a simulated SY4527: the
// subscriptions it makes, the crate's changes in its values, what it skips
// and counts, the items the crate refuses, a crate that does not connect,
// the loss of the event link and the new session's subscriptions, and
// nothing left behind by the cuts.
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "portSwitches.h"
#include "driverClock.h"
#include "driverSupport.h"
#include "eventMode.h"
#include "eventPortsCommand.h"
#include "pollPeriod.h"
#include "poller.h"

using namespace drivertest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

bool eventually(const std::function<bool()> &done, double seconds = 5.0)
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

// The entries of a folder of /proc: the process's open files or threads.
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

std::vector<std::string> subscriptionCalls()
{
    std::vector<std::string> subscribing;
    for (const std::string &call : hvsim::callStrings()) {
        if (call.find("Subscribe") != std::string::npos) {
            subscribing.push_back(call);
        }
    }
    return subscribing;
}

class EventPort : public testing::Test {
protected:
    void SetUp() override
    {
        registerSupport();
        hvsim::reset();
        hvsim::setEventPeriod(std::chrono::milliseconds(20));
    }

    void TearDown() override
    {
        if (driver != nullptr) {
            driver->logOut();
        }
        MorvaneSetEventPorts(0, 0);
        MorvaneSetPollPeriod("0");
        MorvaneSetChannelNames("0");
        driverClock().useReal();
        hvsim::reset();
    }

    void configured(const hvsim::CrateDescription &crate, const char *address = "127.0.0.1",
                    int systemType = 2)
    {
        MorvaneSetEventPorts(20200, 20299);
        hvsim::useCrate(crate);
        hvsim::clearCalls();
        port = uniquePort("evport");
        console = configure(port, systemType, address);
        MorvaneSetEventPorts(0, 0);
        driver = driverOf(port);
        ASSERT_NE(driver, nullptr);
        ASSERT_THAT(driver->getConfigurationError(), IsEmpty());
    }

    double v0set(int channel) const
    {
        return readFloat64(port, "S00_C0" + std::to_string(channel) + "_V0SET").value;
    }

    int health(const char *param) const { return readInt32(port, param).value; }

    // The port's report at level 1.
    std::string reportText() const
    {
        std::FILE *file = std::tmpfile();
        driver->report(file, 1);
        std::rewind(file);
        std::string text;
        char line[512];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            text += line;
        }
        std::fclose(file);
        return text;
    }

    std::string linkError() const
    {
        char text[256] = {};
        (void)readOctet(port, "DRV_LINK_ERROR", text, sizeof text);
        return text;
    }

    std::string port;
    Console console;
    Morvane *driver = nullptr;
};

TEST_F(EventPort, SubscribesEveryReadableItemOncePerChannelBoardAndTheSystem)
{
    configured(smallCrate());
    EXPECT_THAT(
        subscriptionCalls(),
        ElementsAre(
            "CAENHV_SubscribeSystemParams(h=0, port=20200, par=\"HvPwSM:HVClkConf:Temp:"
            "TempAlarm:Name:SwRelease\", n=6)",
            "CAENHV_SubscribeBoardParams(h=0, port=20200, slot=0, "
            "par=\"HVMax:ClkEn:ChStat:BdStatus\", n=4)",
            "CAENHV_SubscribeChannelParams(h=0, port=20200, slot=0, ch=0, "
            "par=\"V0Set:IMon:Pw:Status:ChToGroup\", n=5)",
            "CAENHV_SubscribeChannelParams(h=0, port=20200, slot=0, ch=1, "
            "par=\"V0Set:IMon:Pw:Status:ChToGroup\", n=5)",
            "CAENHV_SubscribeBoardParams(h=0, port=20200, slot=2, par=\"Temp\", n=1)"));
    EXPECT_THAT(console.out, HasSubstr("Morvane port '" + port + "': events on TCP port 20200\n"));
}

TEST_F(EventPort, AChangeAtTheCrateReachesThePortWithoutAListCall)
{
    configured(smallCrate());
    EXPECT_EQ(v0set(1), 101);
    hvsim::clearCalls();
    hvsim::setChannelValue(0, 1, "V0Set", 321);
    EXPECT_TRUE(eventually([&] { return v0set(1) == 321; }));
    EXPECT_GT(health("DRV_EVENTS"), 0);
    EXPECT_EQ(health("DRV_EVENTS_SKIPPED"), 0);
    for (const std::string &call : hvsim::callStrings()) {
        EXPECT_THAT(call, testing::Not(HasSubstr("CAENHV_GetChParam"))) << call;
    }
}

// A channel renamed at the crate arrives as an event of the item Name: a
// port that keeps the names shows it without reading them again.
TEST_F(EventPort, ARenamedChannelReachesItsNameByAnEvent)
{
    MorvaneSetChannelNames("1");
    configured(smallCrate());
    MorvaneSetChannelNames("0");
    const auto name = [this] {
        char text[64] = {};
        (void)readOctet(port, "NAME_S00_C01", text, sizeof text);
        return std::string(text);
    };
    EXPECT_EQ(name(), "CHANNEL01");
    hvsim::clearCalls();
    hvsim::setChannelName(0, 1, "BEAM_L");
    EXPECT_TRUE(eventually([&] { return name() == "BEAM_L"; })) << name();
    EXPECT_EQ(health("DRV_EVENTS_SKIPPED"), 0);
    for (const std::string &call : hvsim::callStrings()) {
        EXPECT_THAT(call, testing::Not(HasSubstr("CAENHV_GetChName"))) << call;
    }
}

TEST_F(EventPort, SkipsAndCountsWhatItCannotStoreAndGoesOn)
{
    configured(smallCrate());
    const struct {
        hvsim::EventFaultKind kind;
        int skipped;  // at least, per frame
    } faults[] = {
        {hvsim::EventFaultKind::unknownItem, 1}, {hvsim::EventFaultKind::badIndex, 2},
        {hvsim::EventFaultKind::malformed, 1},   {hvsim::EventFaultKind::trMode, 1},
    };
    int skipped = health("DRV_EVENTS_SKIPPED");
    float value = 200;
    for (const auto &fault : faults) {
        SCOPED_TRACE(hvsim::eventFaultName(fault.kind));
        hvsim::addEventFault({fault.kind, 1, "unused"});
        hvsim::setChannelValue(0, 0, "V0Set", ++value);
        EXPECT_TRUE(eventually([&] { return health("DRV_EVENTS_SKIPPED") >= skipped + fault.skipped; }));
        EXPECT_TRUE(eventually([&] { return v0set(0) == value; }));
        skipped = health("DRV_EVENTS_SKIPPED");
        EXPECT_TRUE(driver->linkUp());
    }
    hvsim::addEventFault({hvsim::EventFaultKind::alarm, 1, "Crate alarm"});
    hvsim::sendEventsNow();
    EXPECT_TRUE(eventually([&] { return reportText().find(" 1 alarms,") != std::string::npos; }))
        << reportText();
    EXPECT_TRUE(driver->linkUp());
    EXPECT_EQ(hvsim::outstandingEventBatches(), 0u);
}

// A subscription call the crate fails refuses all of its items, which the
// poller reads; the other items stay with the events.
TEST_F(EventPort, ItemsTheCrateRefusesArePolled)
{
    hvsim::Fault refusal;
    refusal.call = "CAENHV_SubscribeChannelParams";
    refusal.result = 27;
    refusal.slot = 0;
    refusal.channel = 1;
    hvsim::CrateDescription crate = smallCrate();
    crate.faults.push_back(refusal);
    configured(crate);
    EXPECT_THAT(console.out, HasSubstr("Morvane port '" + port +
                                       "': events on TCP port 20200; the crate refused 5 items "
                                       "(5 channel parameters), polled every 1 s\n"));
    hvsim::clearFaults();
    hvsim::setChannelValue(0, 1, "V0Set", 555);
    hvsim::setChannelValue(0, 0, "V0Set", 444);
    EXPECT_TRUE(eventually([&] { return v0set(0) == 444; }));
    EXPECT_EQ(v0set(1), 101);
    hvsim::clearCalls();
    findPoller(port)->runCycle();
    EXPECT_EQ(v0set(1), 555);
    std::vector<std::string> reads;
    for (const hvsim::Call &call : hvsim::calls()) {
        reads.push_back(call.function + " " + call.parameter);
    }
    EXPECT_THAT(reads, ElementsAre("CAENHV_GetChParam ChToGroup", "CAENHV_GetChParam IMon",
                                   "CAENHV_GetChParam Pw", "CAENHV_GetChParam Status",
                                   "CAENHV_GetChParam V0Set"));
}

// The crate connects from 127.0.0.1, which is not the address the port was
// given: the peer is closed and counted, and after 10 s the port polls.
TEST_F(EventPort, WithoutTheCratesConnectionThePortPolls)
{
    configured(smallCrate(), "10.0.0.1");
    EXPECT_THAT(console.out,
                HasSubstr("Morvane port '" + port +
                          "': no connection from the crate to TCP port 20200 within 10 s (1 "
                          "other peer refused); it is tried again at the next session; the port "
                          "polls every 1 s instead\n"));
    std::vector<std::string> undone;
    for (const std::string &call : subscriptionCalls()) {
        if (call.find("UnSubscribe") != std::string::npos) {
            undone.push_back(call.substr(0, call.find('(')));
        }
    }
    EXPECT_THAT(undone, ElementsAre("CAENHV_UnSubscribeSystemParams",
                                    "CAENHV_UnSubscribeBoardParams",
                                    "CAENHV_UnSubscribeChannelParams",
                                    "CAENHV_UnSubscribeChannelParams",
                                    "CAENHV_UnSubscribeBoardParams"));
    hvsim::setChannelValue(0, 1, "V0Set", 42);
    findPoller(port)->runCycle();
    EXPECT_EQ(v0set(1), 42);
    EXPECT_TRUE(eventually([] { return hvsim::eventSockets() == 0; }));
}

// Without an event or a keep-alive for 30 s the link is lost; the new
// session subscribes again before the port is marked connected.
TEST_F(EventPort, SilenceIsALostLinkAndTheNewSessionSubscribes)
{
    hvsim::setEventKeepAlive(std::chrono::hours(1));
    driverClock().useManual();
    configured(smallCrate());
    ASSERT_TRUE(driver->linkUp());
    hvsim::clearCalls();
    driverClock().advance(EventMode::silenceSeconds - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(driver->reconnects(), 0);
    driverClock().advance(2);
    ASSERT_TRUE(eventually([&] { return driver->reconnects() == 1; }));
    EXPECT_THAT(linkError(), HasSubstr("no event or keep-alive from the crate for 30 s"));
    const std::vector<std::string> again = subscriptionCalls();
    ASSERT_EQ(again.size(), 5u);
    EXPECT_THAT(again.front(), HasSubstr("CAENHV_SubscribeSystemParams"));
}

// A rebooted crate ends the event connection: the link is lost at once, and
// the new session's full read brings a change made during the cut, which no
// event of the new subscriptions carries.
TEST_F(EventPort, AfterARebootTheChangeOfTheCutIsRead)
{
    configured(smallCrate());
    hvsim::rebootCrate(0.3);
    ASSERT_TRUE(eventually([&] { return !driver->linkUp(); }));
    hvsim::setChannelValue(0, 0, "V0Set", 777);
    ASSERT_TRUE(eventually([&] { return driver->linkUp(); }, 10));
    EXPECT_EQ(v0set(0), 777);
    EXPECT_TRUE(driver->linkUp());
    hvsim::setChannelValue(0, 0, "V0Set", 778);
    EXPECT_TRUE(eventually([&] { return v0set(0) == 778; }));
}

// After 50 cuts the process has as many files and threads as after the
// first, and neither side keeps an event thread, socket or batch of the cut
// sessions.
TEST_F(EventPort, CutsLeaveNoSocketThreadOrBatch)
{
    driverClock().useManual();
    configured(smallCrate());
    const auto cut = [this] {
        hvsim::setReachable(false);
        ASSERT_TRUE(waitForLink(*driver, false));
        hvsim::setReachable(true);
        ASSERT_TRUE(waitForLink(*driver, true));
    };
    cut();
    const size_t files = entriesOf("/proc/self/fd");
    const size_t threads = entriesOf("/proc/self/task");
    for (int i = 1; i < 50; ++i) {
        cut();
    }
    EXPECT_EQ(driver->reconnects(), 50);
    EXPECT_EQ(entriesOf("/proc/self/fd"), files);
    EXPECT_EQ(entriesOf("/proc/self/task"), threads);
    EXPECT_EQ(hvsim::eventThreads(), 1u);
    EXPECT_EQ(hvsim::eventSockets(), 1u);
    EXPECT_EQ(hvsim::outstandingEventBatches(), 0u);
    driver->logOut();
    driver = nullptr;
    EXPECT_TRUE(eventually([] { return hvsim::eventSockets() == 0; }));
    EXPECT_EQ(hvsim::eventThreads(), 0u);
}

}  // namespace
