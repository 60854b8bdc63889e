// Subscriptions to events: the result code of each name, the call log, the
// calls' refusals, and SY1527/SY2527, which have no event mode.  The codes
// are written as the vendor's numbers.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "EventStream.h"
#include "SimulatorFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int ok = 0, invalidParameter = 26, slotNotPresent = 7, notLoggedIn = 6,
              notAvailable = 27, notConnected = 0x1002, timeOut = 4;

class SubscriptionsTest : public SimulatorTest {
protected:
    void TearDown() override
    {
        SimulatorTest::TearDown();
        hvsim::reset();
        EXPECT_EQ(hvsim::eventThreads(), 0u);
    }

    Listener listener;
};

TEST_F(SubscriptionsTest, EachNameHasItsCodeAndTheCallsAreLoggedWithTheirArguments)
{
    const short port = listener.port();
    const std::string p = std::to_string(port);
    std::vector<int> codes;
    hvsim::clearCalls();

    EXPECT_EQ(subscribeChannel(handle, port, 3, 5, "V0Set:VMon:NoSuch:Status", codes), ok);
    EXPECT_THAT(codes, ElementsAre(0, 0, 1, 0));
    EXPECT_EQ(subscribeBoard(handle, port, 1, "Temp:BdStatus:Nope", codes), ok);
    EXPECT_THAT(codes, ElementsAre(0, 0, 1));
    // ClearAlarm is write-only: nothing to send.
    EXPECT_EQ(subscribeSystem(handle, port, "Name:ClearAlarm:Temp", codes), ok);
    EXPECT_THAT(codes, ElementsAre(0, 2, 0));

    std::vector<char> space(3, -1);
    EXPECT_EQ(CAENHV_UnSubscribeChannelParams(handle, port, 3, 5, "VMon:V1Set:NoSuch", 3,
                                              space.data()),
              ok);
    EXPECT_THAT(std::vector<int>(space.begin(), space.end()), ElementsAre(0, 3, 1))
        << "unsubscribed, never subscribed, no such item";
    EXPECT_EQ(CAENHV_UnSubscribeBoardParams(handle, port, 1, "Temp", 1, space.data()), ok);
    EXPECT_EQ(CAENHV_UnSubscribeSystemParams(handle, port, "Name", 1, space.data()), ok);

    const std::string h = "h=" + std::to_string(handle) + ", port=" + p;
    EXPECT_THAT(hvsim::callStrings(),
                ElementsAre("CAENHV_SubscribeChannelParams(" + h +
                                ", slot=3, ch=5, par=\"V0Set:VMon:NoSuch:Status\", n=4)",
                            "CAENHV_SubscribeBoardParams(" + h +
                                ", slot=1, par=\"Temp:BdStatus:Nope\", n=3)",
                            "CAENHV_SubscribeSystemParams(" + h +
                                ", par=\"Name:ClearAlarm:Temp\", n=3)",
                            "CAENHV_UnSubscribeChannelParams(" + h +
                                ", slot=3, ch=5, par=\"VMon:V1Set:NoSuch\", n=3)",
                            "CAENHV_UnSubscribeBoardParams(" + h + ", slot=1, par=\"Temp\", n=1)",
                            "CAENHV_UnSubscribeSystemParams(" + h + ", par=\"Name\", n=1)"));
    const hvsim::Call first = hvsim::calls().front();
    EXPECT_EQ(first.port, port);
    EXPECT_EQ(first.slot, 3);
    EXPECT_EQ(first.channel, 5);
    EXPECT_EQ(first.count, 4);

    const auto items = hvsim::subscriptions(handle);
    std::vector<std::string> names;
    for (const auto &item : items) {
        names.push_back(std::to_string(item.board) + "/" + std::to_string(item.channel) + "/" +
                        item.name);
    }
    EXPECT_THAT(names, ElementsAre("-1/-1/Temp", "1/-1/BdStatus", "3/5/Status", "3/5/V0Set"));
}

TEST_F(SubscriptionsTest, AParameterAnswersToItsListedNameToo)
{
    hvsim::CrateDescription crate = hvsim::defaultCrate();
    crate.slots[0]->channels[0].push_back(hvsim::build::numeric("VeryLongName", hvsim::modeRO));
    serve(crate);
    std::vector<int> codes;
    EXPECT_EQ(subscribeChannel(handle, listener.port(), 0, 0, "VeryLongN:VeryLongName", codes),
              ok);
    EXPECT_THAT(codes, ElementsAre(0, 0));
}

// A refused call writes no code, subscribes nothing and connects nowhere.
TEST_F(SubscriptionsTest, BadArgumentsAndBadHandlesAreRefusedWithTheirResults)
{
    const short port = listener.port();
    const std::string many = [] {
        std::string list = "VMon";
        for (int i = 0; i < 128; ++i) {
            list += ":VMon";
        }
        return list;
    }();
    struct Case {
        const char *what;
        std::function<int(char *)> call;
        int result;
    };
    const Case cases[] = {
        {"unknown handle",
         [&](char *c) { return CAENHV_SubscribeChannelParams(99, port, 0, 0, "VMon", 1, c); },
         notLoggedIn},
        {"empty slot",
         [&](char *c) { return CAENHV_SubscribeBoardParams(handle, port, 2, "Temp", 1, c); },
         slotNotPresent},
        {"slot beyond the crate's",
         [&](char *c) { return CAENHV_SubscribeChannelParams(handle, port, 9, 0, "VMon", 1, c); },
         slotNotPresent},
        {"channel beyond the board's",
         [&](char *c) { return CAENHV_SubscribeChannelParams(handle, port, 0, 12, "VMon", 1, c); },
         invalidParameter},
        {"no name list",
         [&](char *c) { return CAENHV_SubscribeSystemParams(handle, port, nullptr, 1, c); },
         invalidParameter},
        {"no code list",
         [&](char *) { return CAENHV_SubscribeSystemParams(handle, port, "Name", 1, nullptr); },
         invalidParameter},
        {"no names",
         [&](char *c) { return CAENHV_SubscribeSystemParams(handle, port, "", 0, c); },
         invalidParameter},
        {"fewer names than counted",
         [&](char *c) { return CAENHV_SubscribeSystemParams(handle, port, "Name:Temp", 3, c); },
         invalidParameter},
        {"more names than counted",
         [&](char *c) { return CAENHV_SubscribeSystemParams(handle, port, "Name:Temp", 1, c); },
         invalidParameter},
        {"more than 128 names",
         [&](char *c) {
             return CAENHV_SubscribeChannelParams(handle, port, 0, 0, many.c_str(), 129, c);
         },
         invalidParameter},
        {"port 0",
         [&](char *c) { return CAENHV_SubscribeSystemParams(handle, 0, "Name", 1, c); },
         invalidParameter},
        {"a negative port",
         [&](char *c) { return CAENHV_SubscribeSystemParams(handle, -2000, "Name", 1, c); },
         invalidParameter},
        {"unsubscription of an empty slot",
         [&](char *c) { return CAENHV_UnSubscribeBoardParams(handle, port, 2, "Temp", 1, c); },
         slotNotPresent},
        {"unsubscription without codes",
         [&](char *) { return CAENHV_UnSubscribeSystemParams(handle, port, "Name", 1, nullptr); },
         invalidParameter},
    };
    for (const Case &c : cases) {
        std::vector<char> codes(200, 42);
        EXPECT_EQ(c.call(codes.data()), c.result) << c.what;
        EXPECT_EQ(codes[0], 42) << c.what << ": no code written";
        if (c.result != notLoggedIn) {
            EXPECT_EQ(std::string(CAENHV_GetError(handle)).rfind(hvsim::resultText(c.result), 0),
                      0u)
                << c.what << ": " << CAENHV_GetError(handle);
        }
    }
    EXPECT_THAT(hvsim::subscriptions(handle), IsEmpty());
    EXPECT_EQ(listener.accept(50), -1) << "the crate connected nowhere";
    EXPECT_EQ(hvsim::eventThreads(), 0u);
}

TEST_F(SubscriptionsTest, LostSessionsUnreachableCratesAndFaultsAnswerFirst)
{
    std::vector<int> codes;
    hvsim::setReachable(false);
    EXPECT_EQ(subscribeSystem(handle, listener.port(), "Name", codes), timeOut);
    hvsim::setReachable(true);

    hvsim::Fault fault;
    fault.call = "CAENHV_SubscribeChannelParams";
    fault.result = 3;
    fault.error = "Read error";
    fault.times = 1;
    hvsim::addFault(fault);
    EXPECT_EQ(subscribeChannel(handle, listener.port(), 0, 0, "VMon", codes), 3);
    EXPECT_EQ(std::string(CAENHV_GetError(handle)), "Read error");

    hvsim::rebootCrate(0);
    EXPECT_EQ(subscribeSystem(handle, listener.port(), "Name", codes), notConnected);
    EXPECT_EQ(hvsim::eventThreads(), 0u);
}

TEST_F(SubscriptionsTest, ASecondPortWhileTheFirstIsConnectedIsRefused)
{
    std::vector<int> codes;
    ASSERT_EQ(subscribeSystem(handle, listener.port(), "Name", codes), ok);
    Socket events(listener.accept());
    ASSERT_GE(events.fd(), 0);
    Listener other;
    EXPECT_EQ(subscribeSystem(handle, other.port(), "Temp", codes), invalidParameter);
    EXPECT_EQ(subscribeSystem(handle, listener.port(), "Temp", codes), ok);
    EXPECT_EQ(other.accept(50), -1);
    EXPECT_EQ(hvsim::eventThreads(), 1u);
}

// The older systems have only a legacy event mode, which the wrapper does
// not serve: decided by the crate's system type and by the log-in's.
TEST_F(SubscriptionsTest, SY1527AndSY2527AnswerFunctionNotAvailable)
{
    for (int crateType : {SY1527, SY2527, SY4527}) {
        for (int loginType : {SY1527, SY2527, SY4527, SY5527}) {
            if (crateType == SY4527 && (loginType == SY4527 || loginType == SY5527)) {
                continue;
            }
            hvsim::CrateDescription crate = hvsim::defaultCrate();
            crate.systemType = crateType;
            hvsim::useCrate(crate);
            const int h = logIn("10.0.0.1", "admin", "admin", loginType);
            char codes[1] = {42};
            const std::function<int()> calls[] = {
                [&] { return CAENHV_SubscribeSystemParams(h, listener.port(), "Name", 1, codes); },
                [&] { return CAENHV_SubscribeBoardParams(h, listener.port(), 0, "Temp", 1, codes); },
                [&] {
                    return CAENHV_SubscribeChannelParams(h, listener.port(), 0, 0, "VMon", 1, codes);
                },
                [&] { return CAENHV_UnSubscribeSystemParams(h, listener.port(), "Name", 1, codes); },
                [&] {
                    return CAENHV_UnSubscribeBoardParams(h, listener.port(), 0, "Temp", 1, codes);
                },
                [&] {
                    return CAENHV_UnSubscribeChannelParams(h, listener.port(), 0, 0, "VMon", 1,
                                                           codes);
                },
            };
            for (const auto &call : calls) {
                EXPECT_EQ(call(), notAvailable) << "crate " << crateType << ", log-in " << loginType;
                EXPECT_EQ(std::string(CAENHV_GetError(h)).rfind("Function not available", 0), 0u);
            }
            EXPECT_EQ(codes[0], 42);
            EXPECT_EQ(listener.accept(10), -1);
        }
    }
    for (int loginType : {SY4527, SY5527}) {
        hvsim::CrateDescription crate = hvsim::defaultCrate();
        crate.systemType = SY5527;
        hvsim::useCrate(crate);
        const int h = logIn("10.0.0.1", "admin", "admin", loginType);
        std::vector<int> codes;
        EXPECT_EQ(subscribeSystem(h, listener.port(), "Name", codes), ok) << loginType;
        Socket events(listener.accept());
        EXPECT_GE(events.fd(), 0);
    }
}

}  // namespace
