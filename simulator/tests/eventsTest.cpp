// The crate's event stream on the manual clock: the connection back to the
// client's port, the batches of changes (writes, ramps, trips, a board
// replaced, the fixture's setters), keep-alives, measurements with noise,
// unsubscribing, and the end of the connection with the session, a cut link
// or a reboot.
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "EventLink.h"
#include "EventStream.h"
#include "SimulatorFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int socketError = 28;

class EventsTest : public ManualClockTest {
protected:
    void TearDown() override
    {
        events.close();
        ManualClockTest::TearDown();
        EXPECT_EQ(hvsim::outstandingEventBatches(), 0u) << "an event batch was not released";
        // The connections left open end here; their senders end with them.
        hvsim::reset();
        EXPECT_EQ(hvsim::eventThreads(), 0u) << "an event sender is left";
        EXPECT_EQ(hvsim::eventSockets(), 0u) << "an event socket is left";
    }

    // Subscribes the channel's items and takes the crate's connection.
    void subscribe(int slot, int channel, const std::string &names)
    {
        std::vector<int> codes;
        ASSERT_EQ(subscribeChannel(handle, listener.port(), slot, channel, names, codes), 0)
            << error();
        ASSERT_THAT(codes, ::testing::Each(0));
        connect();
    }

    void connect()
    {
        if (events.fd() < 0) {
            events.reset(listener.accept());
            ASSERT_GE(events.fd(), 0) << "the crate did not connect";
        }
    }

    // The next batch, which must come.
    Batch next()
    {
        Batch batch = readBatch(events.fd());
        EXPECT_EQ(batch.result, 0) << "no batch";
        return batch;
    }

    // The events sent since the last batch read: a keep-alive asked for now
    // comes after them, so an empty list means the crate sent nothing.
    std::vector<std::string> sentSoFar()
    {
        hvsim::sendKeepAliveNow();
        std::vector<std::string> sent;
        while (true) {
            const Batch batch = next();
            if (batch.result != 0) {
                return {"(no batch)"};
            }
            std::vector<std::string> names = describe(batch);
            if (names == std::vector<std::string>{"KEEPALIVE"}) {
                return sent;
            }
            sent.insert(sent.end(), names.begin(), names.end());
        }
    }

    // The value of the one event of a batch.
    static float onlyFloat(const Batch &batch)
    {
        EXPECT_EQ(batch.events.size(), 1u);
        return batch.events.empty() ? NAN : batch.events.front().Value.FloatValue;
    }

    Listener listener;
    Socket events;
};

TEST_F(EventsTest, AWriteFromAnyClientComesInTheNextBatchWithTheCratesStatus)
{
    subscribe(0, 1, "V0Set:I0Set");
    const int other = logIn();
    const ushort channel = 1;
    float volts = 1234;
    ASSERT_EQ(CAENHV_SetChParam(other, 0, "V0Set", 1, &channel, &volts), 0);
    EXPECT_THAT(sentSoFar(), IsEmpty()) << "not before the period's end";

    at(0.1);
    const Batch batch = next();
    EXPECT_THAT(describe(batch), ElementsAre("PARAMETER 0/1/V0Set"));
    ASSERT_EQ(batch.events.size(), 1u);
    EXPECT_EQ(batch.events[0].Value.FloatValue, 1234);
    EXPECT_EQ(batch.events[0].SystemHandle, handle);
    EXPECT_EQ(batch.status.System, SYNC);
    const CAENHV_EVT_STATUS_t boards[] = {SYNC, SYNC, NOTAVAIL, SYNC, NOTAVAIL};
    for (int slot = 0; slot < 16; ++slot) {
        EXPECT_EQ(batch.status.Board[slot], boards[std::min(slot, 4)]) << slot;
    }

    at(0.2);
    EXPECT_THAT(sentSoFar(), IsEmpty()) << "an unchanged item is not sent again";
}

TEST_F(EventsTest, EveryKindOfItemTravelsInItsField)
{
    std::vector<int> codes;
    ASSERT_EQ(subscribeSystem(handle, listener.port(), "Name:Temp:HvPwSM:OutputLevel", codes), 0);
    ASSERT_EQ(subscribeBoard(handle, listener.port(), 3, "HVMax:BdStatus", codes), 0);
    subscribe(3, 7, "Pw:Status:ChToGroup");

    hvsim::setProperty(hvsim::build::textProperty("Name", hvsim::modeRW, "renamed crate"));
    hvsim::setProperty(hvsim::build::numberProperty("Temp", hvsim::propReal, hvsim::modeRO, 40.5));
    hvsim::setProperty(
        hvsim::build::numberProperty("OutputLevel", hvsim::propInt16, hvsim::modeRW, -7));
    hvsim::setBoardValue(3, "HVMax", 2500);
    hvsim::setBoardValue(3, "BdStatus", 4);
    hvsim::setChannelValue(3, 7, "ChToGroup", -3);
    at(0.1);
    const Batch batch = next();
    EXPECT_THAT(describe(batch),
                ElementsAre("PARAMETER -1/-1/Name", "PARAMETER -1/-1/OutputLevel",
                            "PARAMETER -1/-1/Temp", "PARAMETER 3/-1/BdStatus",
                            "PARAMETER 3/-1/HVMax", "PARAMETER 3/7/ChToGroup"));
    ASSERT_EQ(batch.events.size(), 6u);
    EXPECT_STREQ(batch.events[0].Value.StringValue, "renamed crate");
    EXPECT_EQ(batch.events[1].Value.IntValue, -7);
    EXPECT_EQ(batch.events[2].Value.FloatValue, 40.5f);
    EXPECT_EQ(batch.events[3].Value.IntValue, 4);
    EXPECT_EQ(batch.events[4].Value.FloatValue, 2500);
    EXPECT_EQ(batch.events[5].Value.IntValue, -3);
}

// Slot 0 channel 2 is off at 0 V; RUp 20 V/s.  Slot 1 channel 2 has a bad
// cable: over-current from 104 V (5.2 s), a trip 4.5 s later.
TEST_F(EventsTest, RampsAndTripsComeAsTheyHappen)
{
    subscribe(1, 2, "VMon:Status:Pw");
    const int other = logIn();
    const ushort channel = 2;
    unsigned on = 1;
    ASSERT_EQ(CAENHV_SetChParam(other, 1, "Pw", 1, &channel, &on), 0);

    at(0.1);
    Batch batch = next();
    EXPECT_THAT(describe(batch),
                ElementsAre("PARAMETER 1/2/Pw", "PARAMETER 1/2/Status", "PARAMETER 1/2/VMon"));
    EXPECT_EQ(batch.events[2].Value.FloatValue, 2) << "20 V/s for 0.1 s";
    EXPECT_EQ(batch.events[1].Value.IntValue, 0x3) << "on, ramping up";

    at(1.0);
    batch = next();
    EXPECT_THAT(describe(batch), ElementsAre("PARAMETER 1/2/VMon"));
    EXPECT_FLOAT_EQ(batch.events[0].Value.FloatValue, 20);

    at(10.0);  // over-current at 5.2 s, tripped at 9.7 s, ramping down since
    batch = next();
    EXPECT_THAT(describe(batch),
                ElementsAre("PARAMETER 1/2/Pw", "PARAMETER 1/2/Status", "PARAMETER 1/2/VMon"));
    EXPECT_EQ(batch.events[0].Value.IntValue, 0);
    EXPECT_EQ(batch.events[1].Value.IntValue & 0x200, 0x200) << "tripped";
    EXPECT_FLOAT_EQ(batch.events[2].Value.FloatValue,
                    static_cast<float>(hvsim::channelValue(1, 2, "VMon")));
}

TEST_F(EventsTest, AReplacedBoardSendsWhatChanged)
{
    std::vector<int> codes;
    ASSERT_EQ(subscribeBoard(handle, listener.port(), 0, "HVMax:Temp", codes), 0);
    connect();
    hvsim::replaceBoard(0, "A1834", 77);  // 3000 V and 31 degrees, not 3400 and 28.5
    hvsim::sendEventsNow();
    const Batch batch = next();
    EXPECT_THAT(describe(batch), ElementsAre("PARAMETER 0/-1/HVMax", "PARAMETER 0/-1/Temp"));
    EXPECT_EQ(batch.events[0].Value.FloatValue, 3000);
    EXPECT_EQ(batch.events[1].Value.FloatValue, 31);
}

TEST_F(EventsTest, AKeepAliveComesAfterTheKeepAliveTimeWithoutAChange)
{
    hvsim::setEventKeepAlive(std::chrono::milliseconds(500));
    subscribe(0, 0, "V0Set");
    at(0.4);
    EXPECT_THAT(sentSoFar(), IsEmpty());
    at(0.9);  // 0.5 s after the keep-alive asked for at 0.4
    EXPECT_THAT(describe(next()), ElementsAre("KEEPALIVE"));
    hvsim::setChannelValue(0, 0, "V0Set", 700);
    at(1.0);
    EXPECT_THAT(describe(next()), ElementsAre("PARAMETER 0/0/V0Set"));
    at(1.4);
    EXPECT_THAT(sentSoFar(), IsEmpty()) << "a change is traffic too";
}

TEST_F(EventsTest, BatchesFollowTheirPeriodOnTheManualClock)
{
    hvsim::setEventPeriod(std::chrono::milliseconds(250));
    subscribe(0, 0, "V0Set");
    hvsim::setChannelValue(0, 0, "V0Set", 700);
    at(0.2);
    EXPECT_THAT(sentSoFar(), IsEmpty());
    at(0.25);
    EXPECT_THAT(describe(next()), ElementsAre("PARAMETER 0/0/V0Set"));
    hvsim::setChannelValue(0, 0, "V0Set", 710);
    hvsim::setChannelValue(0, 0, "V0Set", 720);
    at(3.0);  // one batch for the step, however many periods it spans
    const Batch batch = next();
    EXPECT_EQ(onlyFloat(batch), 720);
    EXPECT_THAT(sentSoFar(), IsEmpty());
}

TEST_F(EventsTest, UnsubscribedItemsAreNoLongerSent)
{
    subscribe(0, 0, "V0Set:I0Set");
    char codes[1] = {42};
    ASSERT_EQ(CAENHV_UnSubscribeChannelParams(handle, listener.port(), 0, 0, "V0Set", 1, codes), 0);
    EXPECT_EQ(codes[0], 0);
    hvsim::setChannelValue(0, 0, "V0Set", 700);
    hvsim::setChannelValue(0, 0, "I0Set", 100);
    at(0.1);
    EXPECT_THAT(describe(next()), ElementsAre("PARAMETER 0/0/I0Set"));

    ASSERT_EQ(CAENHV_UnSubscribeChannelParams(handle, listener.port(), 0, 0, "I0Set", 1, codes), 0);
    hvsim::setChannelValue(0, 0, "I0Set", 200);
    EXPECT_THAT(sentSoFar(), IsEmpty()) << "the connection stays, with its keep-alives";
}

// The crate measures each noisy monitored item once a second, spread over
// the second, and sends the measurement: a steady stream at rest.
TEST_F(EventsTest, WithNoiseMonitoredItemsAreMeasuredAboutOnceASecond)
{
    hvsim::setNoise(0.001);
    hvsim::setNoiseSeed(5);
    subscribe(0, 0, "VMon:V0Set");
    const double truth = hvsim::channelValue(0, 0, "VMon");
    int measurements = 0;
    std::vector<float> values;
    for (int step = 1; step <= 50; ++step) {
        at(step * 0.1);
        for (const std::string &name : sentSoFar()) {
            EXPECT_EQ(name, "PARAMETER 0/0/VMon") << "setpoints carry no noise";
            ++measurements;
        }
    }
    EXPECT_GE(measurements, 4) << "in 5 s";
    EXPECT_LE(measurements, 5);

    // The values themselves, one measurement after another.
    for (int second = 6; second <= 9; ++second) {
        at(second);
        hvsim::sendEventsNow();
        const Batch batch = next();
        if (describe(batch) == std::vector<std::string>{"PARAMETER 0/0/VMon"}) {
            values.push_back(batch.events[0].Value.FloatValue);
        }
    }
    ASSERT_FALSE(values.empty());
    for (float value : values) {
        EXPECT_LE(std::abs(value - truth), 0.001 * 3500 * (1 + 1e-6)) << value;
    }
    EXPECT_EQ(hvsim::channelValue(0, 0, "VMon"), truth) << "the true value stays exact";
}

TEST_F(EventsTest, WithoutNoiseAnItemAtRestIsNeverSent)
{
    subscribe(0, 0, "VMon:IMon");
    for (int second = 1; second <= 5; ++second) {
        at(second);
    }
    EXPECT_THAT(sentSoFar(), IsEmpty());
}

TEST_F(EventsTest, TheConnectionEndsWithTheSessionACutLinkOrAReboot)
{
    enum class End { logOut, cutLink, reboot };
    for (End end : {End::logOut, End::cutLink, End::reboot}) {
        events.close();
        hvsim::useCrate(hvsim::defaultCrate());
        handle = logIn();
        subscribe(0, 0, "V0Set");
        ASSERT_EQ(hvsim::eventThreads(), 1u);
        switch (end) {
        case End::logOut:
            EXPECT_EQ(CAENHV_DeinitSystem(handle), 0);
            break;
        case End::cutLink:
            hvsim::setReachable(false);
            break;
        case End::reboot:
            hvsim::rebootCrate(1);
            break;
        }
        EXPECT_EQ(hvsim::eventThreads(), 0u);
        EXPECT_EQ(hvsim::eventSockets(), 0u);
        EXPECT_EQ(readBatch(events.fd()).result, socketError) << "the crate closed it";
        // A cut link leaves the session open, and its subscriptions with it.
        EXPECT_EQ(hvsim::subscriptions(handle).size(), end == End::cutLink ? 1u : 0u);
    }
}

TEST_F(EventsTest, ACutLinkKeepsTheSubscriptionsAndTheNextSubscriptionConnectsAgain)
{
    subscribe(0, 0, "V0Set");
    hvsim::setReachable(false);
    EXPECT_EQ(readBatch(events.fd()).result, socketError);
    events.close();
    hvsim::setReachable(true);
    EXPECT_EQ(hvsim::subscriptions(handle).size(), 1u);
    subscribe(0, 0, "I0Set");
    hvsim::setChannelValue(0, 0, "V0Set", 800);
    at(0.1);
    EXPECT_THAT(describe(next()), ElementsAre("PARAMETER 0/0/V0Set"));
}

TEST_F(EventsTest, ANewSessionStartsWithoutSubscriptions)
{
    subscribe(0, 0, "V0Set");
    ASSERT_EQ(CAENHV_DeinitSystem(handle), 0);
    handle = logIn();
    EXPECT_THAT(hvsim::subscriptions(handle), IsEmpty());
    EXPECT_EQ(listener.accept(50), -1) << "no connection without a subscription";
}

TEST_F(EventsTest, ASessionsConnectionCarriesItsOwnItemsOnly)
{
    subscribe(0, 0, "V0Set");
    Listener secondPort;
    const int second = logIn();
    std::vector<int> codes;
    ASSERT_EQ(subscribeChannel(second, secondPort.port(), 0, 1, "V0Set", codes), 0);
    Socket secondEvents(secondPort.accept());
    ASSERT_GE(secondEvents.fd(), 0);
    EXPECT_EQ(hvsim::eventThreads(), 2u);
    hvsim::setChannelValue(0, 1, "V0Set", 900);
    at(0.1);
    const Batch batch = readBatch(secondEvents.fd());
    EXPECT_THAT(describe(batch), ElementsAre("PARAMETER 0/1/V0Set"));
    EXPECT_EQ(batch.events[0].SystemHandle, second);
    EXPECT_THAT(sentSoFar(), IsEmpty());
}

// No listener at the port: the crate tries a few times, then gives up; the
// next subscription tries again.
TEST_F(EventsTest, AConnectionThatFailsIsGivenUpAndTriedAgainAtTheNextSubscription)
{
    short port = 0;
    {
        Listener gone;
        port = gone.port();
    }
    std::vector<int> codes;
    ASSERT_EQ(subscribeChannel(handle, port, 0, 0, "V0Set", codes), 0);
    for (int wait = 0; wait < 100 && hvsim::eventThreads() > 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(hvsim::eventThreads(), 0u) << "given up after its tries";
    EXPECT_EQ(hvsim::eventSockets(), 0u);
    subscribe(0, 0, "I0Set");
    EXPECT_EQ(hvsim::eventThreads(), 1u);
}

// The client closes its side: the sender notices at its next send and ends.
TEST_F(EventsTest, AClientThatHangsUpEndsTheSender)
{
    subscribe(0, 0, "V0Set");
    events.close();
    for (int wait = 0; wait < 100 && hvsim::eventThreads() > 0; ++wait) {
        hvsim::sendKeepAliveNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(hvsim::eventThreads(), 0u);
}

TEST_F(EventsTest, NothingIsLeftAfterManySessions)
{
    for (int round = 0; round < 30; ++round) {
        events.close();
        handle = logIn();
        subscribe(round % 2, 0, "V0Set");
        hvsim::setChannelValue(round % 2, 0, "V0Set", 100 + round);
        hvsim::sendEventsNow();
        EXPECT_EQ(onlyFloat(next()), 100 + round);
        if (round % 3 == 0) {
            hvsim::rebootCrate(0);
        }
        EXPECT_EQ(CAENHV_DeinitSystem(handle), 0);
    }
    EXPECT_EQ(hvsim::eventThreads(), 0u);
    EXPECT_EQ(hvsim::eventSockets(), 0u);
    EXPECT_EQ(hvsim::outstandingEventBatches(), 0u);
}

// A channel renamed at the crate: its new name goes to the sessions that
// watch an item of that channel, as the item "Name".
TEST_F(EventsTest, ARenamedChannelIsSentAsItsNameItem)
{
    subscribe(0, 4, "V0Set");
    {
        hvsim::detail::State &s = hvsim::detail::state();
        std::lock_guard<std::mutex> lock(s.mutex);
        hvsim::detail::publishChannelName(s, 0, 0, 4, "beam left");
        hvsim::detail::publishChannelName(s, 0, 0, 5, "not watched");
        hvsim::detail::publishChannelName(s, 0, 3, 4, "another slot");
    }
    at(0.1);
    const Batch batch = next();
    EXPECT_THAT(describe(batch), ElementsAre("PARAMETER 0/4/Name"));
    ASSERT_EQ(batch.events.size(), 1u);
    EXPECT_STREQ(batch.events[0].Value.StringValue, "beam left");
    EXPECT_EQ(batch.events[0].SystemHandle, handle);
}

// Each fault acts on one frame here (times 1): the change of V0Set and
// what the fault does to its frame, then a clean frame.
TEST_F(EventsTest, EventFaultsDropOrGarbleTheFramesTheyActOn)
{
    using Kind = hvsim::EventFaultKind;
    struct Case {
        Kind kind;
        std::vector<std::string> events;  // of the faulted frame; none: no frame
    };
    const std::string change = "PARAMETER 0/3/V0Set";
    const Case cases[] = {
        {Kind::unknownItem, {change, "PARAMETER 0/3/NoSuchItem"}},
        {Kind::badIndex, {change, "PARAMETER 99/0/V0Set", "PARAMETER 0/999/V0Set"}},
        {Kind::malformed, {change, "PARAMETER 0/3/XXXXXXXXXXXXXXXXXXXX", "PARAMETER 0/3/",
                           "PARAMETER 0/3/V0Set"}},
        {Kind::trMode, {change, "TRMODE"}},
        {Kind::alarm, {change, "ALARM"}},
        {Kind::drop, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hvsim::eventFaultName(c.kind));
        events.close();
        hvsim::useCrate(hvsim::defaultCrate());
        handle = logIn();
        subscribe(0, 3, "V0Set");
        hvsim::EventFault fault;
        fault.kind = c.kind;
        fault.times = 1;
        fault.text = "Board 0 over temperature";
        hvsim::addEventFault(fault);
        hvsim::setChannelValue(0, 3, "V0Set", 321);
        hvsim::sendEventsNow();
        if (c.events.empty()) {
            EXPECT_THAT(sentSoFar(), IsEmpty()) << "the change is lost with its frame";
            continue;
        }
        const Batch batch = next();
        EXPECT_EQ(describe(batch), c.events);
        if (c.kind == Kind::alarm) {
            EXPECT_STREQ(batch.events.back().Value.StringValue, "Board 0 over temperature");
        }
        if (c.kind == Kind::malformed) {
            EXPECT_EQ(std::string(batch.events.back().Value.StringValue, 1024),
                      std::string(1024, 'Y'));
        }
        hvsim::setChannelValue(0, 3, "V0Set", 322);
        hvsim::sendEventsNow();
        EXPECT_THAT(describe(next()), ElementsAre(change)) << "the fault is used up";
    }
}

TEST_F(EventsTest, ABrokenFrameFailsItsRead)
{
    subscribe(0, 0, "V0Set");
    hvsim::EventFault fault;
    fault.kind = hvsim::EventFaultKind::badFrame;
    fault.times = 1;
    hvsim::addEventFault(fault);
    hvsim::sendKeepAliveNow();
    EXPECT_EQ(readBatch(events.fd()).result, 29);
    EXPECT_EQ(hvsim::outstandingEventBatches(), 0u);
}

TEST_F(EventsTest, ADropWithoutEndIsSilenceKeepAlivesIncluded)
{
    hvsim::setEventKeepAlive(std::chrono::milliseconds(200));
    subscribe(0, 0, "V0Set");
    hvsim::addEventFault({});
    hvsim::setChannelValue(0, 0, "V0Set", 654);
    for (int step = 1; step <= 10; ++step) {
        at(step * 0.1);
    }
    hvsim::sendKeepAliveNow();
    EXPECT_EQ(readBatch(events.fd(), 50).result, -1) << "nothing at all";
    hvsim::clearEventFaults(0);
    at(1.1);
    EXPECT_THAT(describe(next()), ElementsAre("KEEPALIVE")) << "the change was lost";
}

TEST_F(EventsTest, TheDescriptionsEventFaultsActFromTheStart)
{
    hvsim::CrateDescription crate = hvsim::parseCrate(R"({
        "eventFaults": [{"kind": "trMode", "times": 1},
                        {"kind": "alarm", "text": "Fan failure", "times": 2}],
        "slots": [{"model": "A1536", "channels": 1,
                   "channelParameters": [{"name": "V0Set", "type": "numeric"}]}]})");
    ASSERT_EQ(crate.eventFaults.size(), 2u);
    EXPECT_EQ(crate.eventFaults[1].text, "Fan failure");
    serve(crate);
    subscribe(0, 0, "V0Set");
    hvsim::sendKeepAliveNow();
    EXPECT_THAT(describe(next()), ElementsAre("KEEPALIVE", "TRMODE", "ALARM"));
    hvsim::sendKeepAliveNow();
    EXPECT_THAT(describe(next()), ElementsAre("KEEPALIVE", "ALARM"));
    hvsim::sendKeepAliveNow();
    EXPECT_THAT(describe(next()), ElementsAre("KEEPALIVE"));
}

// On the real clock the senders compose their batches themselves.
class RealClockEventsTest : public SimulatorTest {
protected:
    void TearDown() override
    {
        SimulatorTest::TearDown();
        hvsim::reset();
        EXPECT_EQ(hvsim::eventThreads(), 0u);
    }

    Listener listener;
};

TEST_F(RealClockEventsTest, BatchesAndKeepAlivesComeByThemselves)
{
    hvsim::setEventPeriod(std::chrono::milliseconds(5));
    hvsim::setEventKeepAlive(std::chrono::milliseconds(20));
    std::vector<int> codes;
    ASSERT_EQ(subscribeChannel(handle, listener.port(), 0, 2, "VMon:V0Set", codes), 0);
    Socket events(listener.accept());
    ASSERT_GE(events.fd(), 0);
    EXPECT_THAT(describe(readBatch(events.fd())), ElementsAre("KEEPALIVE"));
    hvsim::setChannelValue(0, 2, "V0Set", 600);
    Batch batch = readBatch(events.fd());
    while (describe(batch) == std::vector<std::string>{"KEEPALIVE"}) {
        batch = readBatch(events.fd());
    }
    EXPECT_THAT(describe(batch), ElementsAre("PARAMETER 0/2/V0Set"));
}

TEST_F(RealClockEventsTest, AScheduledRebootEndsTheConnectionWithoutAnotherCall)
{
    hvsim::CrateDescription crate = hvsim::defaultCrate();
    crate.reboot = hvsim::ScheduledReboot{0.3, 1};
    serve(crate);
    hvsim::setEventPeriod(std::chrono::milliseconds(5));
    hvsim::setEventKeepAlive(std::chrono::milliseconds(50));
    std::vector<int> codes;
    ASSERT_EQ(subscribeSystem(handle, listener.port(), "Name", codes), 0);
    Socket events(listener.accept());
    ASSERT_GE(events.fd(), 0);
    Batch batch = readBatch(events.fd());
    for (int keepAlives = 0; keepAlives < 100 && batch.result == 0; ++keepAlives) {
        batch = readBatch(events.fd());
    }
    EXPECT_EQ(batch.result, 28) << "closed at the reboot, 0.3 s after the crate was served";
    EXPECT_EQ(hvsim::eventThreads(), 0u);
}

}  // namespace
