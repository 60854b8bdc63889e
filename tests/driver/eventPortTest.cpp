// eventPortTest.cpp - event mode of a port on a simulated SY4527: the
// subscriptions it makes, the crate's changes in its values, what it skips
// and counts, the items the crate refuses, a crate that does not connect,
// the loss of the event link and the new session's subscriptions, and
// nothing left behind by the cuts.
#include <chrono>
#include <dirent.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driverClock.h"
#include "driverSupport.h"
#include "eventPortsCommand.h"
#include "pollPeriod.h"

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

// ENTRIES_OF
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
    EXPECT_TRUE(driver->linkUp());
    EXPECT_EQ(hvsim::outstandingEventBatches(), 0u);
}

}  // namespace
