// A crate's reboot on the manual clock: its sessions end and their handles
// fail with the vendor's link codes, it refuses log-ins for the time given,
// then log-ins get new handles.  Also the reboot a description schedules.
// The codes are written as the vendor's numbers.
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>

#include "SimulatorFixture.h"

namespace {

constexpr int notConnected = 0x1002, socketError = 28, timeOut = 4, notLoggedIn = 6;

const ushort channel0 = 0, slot0 = 0;

// A log-in's result; `handle` is set when it works.
int tryLogIn(int &handle, const char *address = "10.0.0.1")
{
    return CAENHV_InitSystem(SY4527, LINKTYPE_TCPIP, const_cast<char *>(address), "admin", "admin",
                             &handle);
}

int readName(int handle)
{
    char name[4096] = {};
    return CAENHV_GetSysProp(handle, "Name", name);
}

class RebootTest : public ManualClockTest {};

TEST_F(RebootTest, OldHandlesAnswerNotConnectedToEveryCallAlsoOnceTheCrateIsBack)
{
    const int second = logIn();
    const double setBefore = hvsim::channelValue(0, 0, "V0Set");
    float read = -1;
    float written = 1234;
    char text[4096] = "untouched";
    ushort count = 0, *channels = nullptr;
    SerialNumber *serials = nullptr;
    char *models = nullptr, *descriptions = nullptr, *names = nullptr;
    uchar *minors = nullptr, *majors = nullptr;
    int parNumber = 0;
    const std::function<int(int)> calls[] = {
        [&](int h) { return CAENHV_GetChParam(h, 0, "VMon", 1, &channel0, &read); },
        [&](int h) { return CAENHV_SetChParam(h, 0, "V0Set", 1, &channel0, &written); },
        [&](int h) { return CAENHV_GetBdParam(h, 1, &slot0, "HVMax", &read); },
        [&](int h) { return CAENHV_GetSysProp(h, "Name", text); },
        [&](int h) { return CAENHV_SetSysProp(h, "Name", text); },
        [&](int h) { return CAENHV_GetSysPropList(h, &count, &names); },
        [&](int h) {
            return CAENHV_GetCrateMap(h, &count, &channels, &models, &descriptions, &serials,
                                      &minors, &majors);
        },
        [&](int h) { return CAENHV_GetChParamInfo(h, 0, 0, &names, &parNumber); },
    };

    hvsim::rebootCrate(5);
    for (double when : {0.0, 5.0, 60.0}) {
        at(when);
        for (int h : {handle, second}) {
            for (std::size_t i = 0; i < std::size(calls); ++i) {
                SCOPED_TRACE("at " + std::to_string(when) + " s, handle " + std::to_string(h) +
                             ", call " + std::to_string(i));
                EXPECT_EQ(calls[i](h), notConnected);
                EXPECT_STREQ(CAENHV_GetError(h), "Not connected");
            }
        }
    }
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), setBefore) << "the set reached nothing";
    EXPECT_EQ(read, -1) << "nor did a read";
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(names, nullptr) << "no buffer is handed out";
    EXPECT_EQ(models, nullptr);
}

class RebootLengths : public RebootTest, public ::testing::WithParamInterface<double> {};

TEST_P(RebootLengths, RefuseLogInsForTheSecondsGivenThenGiveNewHandles)
{
    const double seconds = GetParam();
    const int second = logIn();
    ASSERT_EQ(hvsim::openSessions(), 2u);

    hvsim::rebootCrate(seconds);
    EXPECT_EQ(hvsim::openSessions(), 0u);
    EXPECT_FALSE(hvsim::sessionOpen(handle));
    EXPECT_FALSE(hvsim::sessionOpen(second));
    int fresh = -5;
    if (seconds > 0) {
        for (double when : {0.0, seconds - 0.001}) {
            at(when);
            EXPECT_EQ(tryLogIn(fresh), socketError) << "at " << when << " s";
            EXPECT_STREQ(CAENHV_GetError(-1), "Socket error");
            EXPECT_EQ(fresh, -5);
        }
    }
    at(seconds);
    ASSERT_EQ(tryLogIn(fresh), 0) << CAENHV_GetError(-1);
    EXPECT_GT(fresh, second) << "handle numbers are never given twice";
    EXPECT_TRUE(hvsim::sessionOpen(fresh));
    EXPECT_EQ(hvsim::openSessions(), 1u);
    EXPECT_EQ(readName(fresh), 0) << CAENHV_GetError(fresh);
    EXPECT_EQ(readName(handle), notConnected) << "the old handle stays dead";
}

INSTANTIATE_TEST_SUITE_P(Seconds, RebootLengths, ::testing::Values(0.0, 0.5, 5.0, 3600.0));

TEST_F(RebootTest, DeinitSystemReleasesLostLiveAndUnreachableHandles)
{
    const int lost = handle;
    hvsim::rebootCrate(0);
    const int live = logIn();
    const int cutOff = logIn();
    ASSERT_EQ(hvsim::openSessions(), 2u);

    EXPECT_EQ(CAENHV_DeinitSystem(lost), 0) << "a session a reboot ended is released quietly";
    EXPECT_EQ(readName(lost), notLoggedIn);
    EXPECT_EQ(CAENHV_DeinitSystem(lost), notLoggedIn) << "and only once";
    EXPECT_EQ(hvsim::openSessions(), 2u);

    EXPECT_EQ(CAENHV_DeinitSystem(live), 0);
    EXPECT_FALSE(hvsim::sessionOpen(live));
    EXPECT_EQ(readName(live), notLoggedIn);
    EXPECT_EQ(hvsim::openSessions(), 1u);

    hvsim::setReachable(false);
    EXPECT_EQ(CAENHV_DeinitSystem(cutOff), timeOut) << "the log-out gets no answer";
    hvsim::setReachable(true);
    EXPECT_FALSE(hvsim::sessionOpen(cutOff)) << "but the handle is released all the same";
    EXPECT_EQ(readName(cutOff), notLoggedIn);
    EXPECT_EQ(hvsim::openSessions(), 0u);
}

TEST_F(RebootTest, OnlyTheRebootedCrateLosesItsSessions)
{
    hvsim::CrateDescription first = hvsim::defaultCrate(), second = hvsim::defaultCrate();
    first.address = "10.0.0.1";
    second.address = "10.0.0.2";
    hvsim::useCrates({first, second});
    const int onFirst = logIn("10.0.0.1"), onSecond = logIn("10.0.0.2");

    hvsim::rebootCrate(5, 1);
    EXPECT_EQ(readName(onFirst), 0);
    EXPECT_EQ(readName(onSecond), notConnected);
    int h = -1;
    EXPECT_EQ(tryLogIn(h, "10.0.0.1"), 0);
    EXPECT_EQ(tryLogIn(h, "10.0.0.2"), socketError);
    EXPECT_EQ(hvsim::openSessions(0), 2u);
    EXPECT_EQ(hvsim::openSessions(1), 0u);
}

TEST_F(RebootTest, ReachableAgainDoesNotCutARebootShort)
{
    hvsim::setReachable(false);
    hvsim::rebootCrate(5);
    hvsim::setReachable(true);
    int h = -1;
    EXPECT_EQ(tryLogIn(h), socketError);
    at(5);
    EXPECT_EQ(tryLogIn(h), 0);
}

TEST_F(RebootTest, BadArgumentsChangeNothing)
{
    for (double bad : {-1.0, -1e-9, double(NAN), double(INFINITY), 2e9}) {
        EXPECT_THROW(hvsim::rebootCrate(bad), std::invalid_argument) << bad;
    }
    EXPECT_THROW(hvsim::rebootCrate(5, 1), std::runtime_error) << "one crate is served";
    EXPECT_TRUE(hvsim::sessionOpen(handle));
    EXPECT_EQ(readName(handle), 0);
    int h = -1;
    EXPECT_EQ(tryLogIn(h), 0);
}

TEST(SessionQueries, AnswerForHandlesNoLogInGaveAndCratesNotServed)
{
    hvsim::useCrate(hvsim::defaultCrate());
    for (int unknown : {-1, 0, 99}) {
        EXPECT_FALSE(hvsim::sessionOpen(unknown)) << unknown;
    }
    EXPECT_EQ(hvsim::openSessions(), 0u);
    EXPECT_THROW(hvsim::openSessions(1), std::runtime_error);
}

// Name, and a reboot 10 s after the crate is served, for 5 s.
const char *const scheduledCrate = R"({
    "properties": [{"name": "Name", "type": "string", "value": "scheduled"}],
    "reboot": {"at": 10, "seconds": 5}
})";

TEST_F(RebootTest, ScheduledRebootHappensOnceAtItsTimeAfterTheCrateIsServed)
{
    at(100);
    serve(hvsim::parseCrate(scheduledCrate));
    const int before = handle;
    at(109.999);
    EXPECT_EQ(readName(before), 0);

    at(110);
    EXPECT_EQ(readName(before), notConnected);
    EXPECT_EQ(hvsim::openSessions(), 0u);
    int h = -1;
    at(114.999);
    EXPECT_EQ(tryLogIn(h), socketError);

    at(115);
    ASSERT_EQ(tryLogIn(h), 0);
    EXPECT_GT(h, before);
    at(1000);
    EXPECT_EQ(readName(h), 0) << "the crate reboots once";
}

TEST_F(RebootTest, ScheduledRebootSeenLateStillEndsOnTime)
{
    serve(hvsim::parseCrate(scheduledCrate));
    const int before = handle;
    at(12);  // nothing touched the simulator since the reboot began at 10 s
    EXPECT_EQ(readName(before), notConnected);
    int h = -1;
    EXPECT_EQ(tryLogIn(h), socketError);
    at(15);
    EXPECT_EQ(tryLogIn(h), 0) << "down from 10 to 15 s, not from when it was noticed";
}

}  // namespace
