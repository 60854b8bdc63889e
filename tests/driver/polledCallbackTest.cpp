// polledCallbackTest.cpp - what the interrupt clients of a polled port see:
// each changed reading once a cycle with its latest value and status, a
// UInt32Digital client only for the bits of its mask, every value once when
// the poller starts; and the start-up's list reads taken by the first cycle.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <asynPortClient.h>
// The record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccessDefs.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driverSupport.h"
#include "drvMorvane.h"
#include "pollPeriod.h"
#include "poller.h"

using namespace drivertest;
using testing::HasSubstr;

namespace {

// What one callback brought.
struct Seen {
    double value;
    int auxStatus;
    int alarmSeverity;
    std::string text;
    size_t length;
    int eomReason;
};

class Listener;

// asyn's UInt32Digital client gives its callback itself, not the pointer it
// was given, and leaves its interrupt registered when it is destroyed: this
// one knows its listener and cancels the interrupt.
class UInt32DigitalClient : public asynUInt32DigitalClient {
public:
    UInt32DigitalClient(const std::string &port, int address, const std::string &param,
                        Listener *listener)
        : asynUInt32DigitalClient(port.c_str(), address, param.c_str()), listener(listener)
    {}
    ~UInt32DigitalClient() override
    {
        if (interruptPvt_ != nullptr) {
            auto *digital = static_cast<asynUInt32Digital *>(pasynInterface_->pinterface);
            digital->cancelInterruptUser(pasynInterface_->drvPvt, pasynUser_, interruptPvt_);
        }
    }
    Listener *const listener;
};

// An interrupt client of one parameter and address, and what it was given.
class Listener {
public:
    Listener(const std::string &port, const std::string &param, asynParamType type,
             epicsUInt32 mask = 0xFFFFFFFF, int address = 0)
    {
        switch (type) {
        case asynParamFloat64: {
            auto client = std::make_unique<asynFloat64Client>(port.c_str(), address, param.c_str());
            client->registerInterruptUser(&Listener::onFloat64, this);
            client_ = std::move(client);
            break;
        }
        case asynParamUInt32Digital: {
            auto client = std::make_unique<UInt32DigitalClient>(port, address, param, this);
            client->registerInterruptUser(&Listener::onUInt32, mask);
            client_ = std::move(client);
            break;
        }
        case asynParamInt32: {
            auto client = std::make_unique<asynInt32Client>(port.c_str(), address, param.c_str());
            client->registerInterruptUser(&Listener::onInt32, this);
            client_ = std::move(client);
            break;
        }
        default: {
            auto client = std::make_unique<asynOctetClient>(port.c_str(), address, param.c_str());
            client->registerInterruptUser(&Listener::onOctet, this);
            client_ = std::move(client);
            break;
        }
        }
    }

    // Everything seen since the last take.
    std::vector<Seen> take() { return std::exchange(seen_, {}); }

private:
    void note(asynUser *user, double value, std::string text = "", size_t length = 0, int eom = 0)
    {
        seen_.push_back(
            {value, user->auxStatus, user->alarmSeverity, std::move(text), length, eom});
    }
    static void onFloat64(void *self, asynUser *user, epicsFloat64 value)
    {
        static_cast<Listener *>(self)->note(user, value);
    }
    static void onUInt32(void *client, asynUser *user, epicsUInt32 value)
    {
        static_cast<UInt32DigitalClient *>(client)->listener->note(user, value);
    }
    static void onInt32(void *self, asynUser *user, epicsInt32 value)
    {
        static_cast<Listener *>(self)->note(user, value);
    }
    static void onOctet(void *self, asynUser *user, char *text, size_t length, int eom)
    {
        static_cast<Listener *>(self)->note(user, 0, text, length, eom);
    }

    std::unique_ptr<asynParamClient> client_;
    std::vector<Seen> seen_;
};

// A port polled every 1000 s, so that only the test runs cycles, with the
// IOC's interrupts accepted as after iocInit.
class PolledCallbacks : public testing::Test {
protected:
    void SetUp() override
    {
        registerSupport();
        hvsim::useCrate(smallCrate());
        MorvaneSetPollPeriod("1000");
        port = uniquePort("polledcb");
        (void)configure(port);
        MorvaneSetPollPeriod("0");
        poller = findPoller(port);
        ASSERT_NE(poller, nullptr);
        interruptAccept = 1;
        // The values of start-up wait for the interrupts: called back now,
        // before any client of the test registers.
        poller->runCycle();
    }

    void TearDown() override
    {
        if (poller) {
            poller->stop();
        }
        interruptAccept = 0;
        hvsim::clearFaults();
    }

    std::string port;
    std::shared_ptr<Poller> poller;
};

TEST_F(PolledCallbacks, AChangedReadingReachesItsClientsOnceACycle)
{
    Listener changed(port, "S00_C01_IMON", asynParamFloat64);
    Listener second(port, "S00_C01_IMON", asynParamFloat64);
    Listener still(port, "S00_C00_IMON", asynParamFloat64);
    Listener otherAddress(port, "S00_C01_IMON", asynParamFloat64, 0, 1);
    hvsim::setChannelValue(0, 1, "IMon", 7.25);
    hvsim::setChannelValue(0, 1, "IMon", 8.5);
    poller->runCycle();
    for (Listener *client : {&changed, &second}) {
        const std::vector<Seen> seen = client->take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].value, 8.5);
        EXPECT_EQ(seen[0].auxStatus, asynSuccess);
    }
    EXPECT_TRUE(still.take().empty()) << "an unchanged reading is not called back";
    EXPECT_TRUE(otherAddress.take().empty()) << "polled values are address 0's";
    poller->runCycle();
    EXPECT_TRUE(changed.take().empty()) << "nothing changed since the last cycle";

    hvsim::Fault fault;
    fault.call = "CAENHV_GetChParam";
    fault.slot = 0;
    fault.channel = 1;
    fault.parameter = "IMon";
    hvsim::addFault(fault);
    poller->runCycle();
    std::vector<Seen> seen = changed.take();
    ASSERT_EQ(seen.size(), 1u) << "a status that changes is called back";
    EXPECT_EQ(seen[0].value, 8.5) << "with the last value read";
    EXPECT_NE(seen[0].auxStatus, asynSuccess);
    EXPECT_TRUE(still.take().empty()) << "channel 0 read alone";
    hvsim::clearFaults();
    poller->runCycle();
    seen = changed.take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].auxStatus, asynSuccess);
}

// The status word of channel 1 is 5 (bits 0 and 2).
TEST_F(PolledCallbacks, AStatusWordClientIsCalledForTheBitsOfItsMask)
{
    struct Case {
        double word;
        // mask -> the value its client is given; absent: not called.
        std::map<epicsUInt32, double> calls;
    };
    const Case cases[] = {
        {4, {{0x1, 0}}},
        {4, {}},
        {6, {{0x2, 2}, {0x6, 6}}},
        {1, {{0x1, 1}, {0x4, 0}, {0x2, 0}, {0x6, 0}}},
    };
    std::map<epicsUInt32, std::unique_ptr<Listener>> clients;
    for (const epicsUInt32 mask : {0x1u, 0x2u, 0x4u, 0x6u}) {
        clients[mask] =
            std::make_unique<Listener>(port, "S00_C01_STATUS", asynParamUInt32Digital, mask);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        hvsim::setChannelValue(0, 1, "Status", c.word);
        poller->runCycle();
        for (const auto &[mask, client] : clients) {
            SCOPED_TRACE(mask);
            const std::vector<Seen> seen = client->take();
            const auto call = c.calls.find(mask);
            if (call == c.calls.end()) {
                EXPECT_TRUE(seen.empty());
            } else {
                ASSERT_EQ(seen.size(), 1u);
                EXPECT_EQ(seen[0].value, call->second);
            }
        }
    }
}

TEST_F(PolledCallbacks, ATextComesWithItsLengthAndItsEnd)
{
    Listener text(port, "C_SWRELEASE", asynParamOctet);
    hvsim::setProperty({"SwRelease", hvsim::propString, hvsim::modeRO, 0, "1.9.0"});
    poller->runCycle();
    const std::vector<Seen> seen = text.take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "1.9.0");
    EXPECT_EQ(seen[0].length, 6u) << "the NUL counted";
    EXPECT_EQ(seen[0].eomReason, ASYN_EOM_END);
}

// Start: every client once, with its value and status, whether or not the
// value changed since the last callback.
TEST_F(PolledCallbacks, EveryValueIsCalledBackOnceWhenThePollerStarts)
{
    hvsim::Fault fault;
    fault.call = "CAENHV_GetSysProp";
    fault.property = "Temp";
    hvsim::addFault(fault);
    poller->runCycle();
    const struct {
        const char *param;
        asynParamType type;
        double value;
        bool failed;
    } cases[] = {
        {"S00_C00_IMON", asynParamFloat64, 1.5, false},
        {"S00_C01_STATUS", asynParamUInt32Digital, 5, false},
        {"S00_C01_CHTOGROUP", asynParamInt32, 1, false},
        {"S00_HVMAX", asynParamFloat64, 3400, false},
        {"C_HVPWSM", asynParamInt32, 3, false},
        {"C_TEMP", asynParamFloat64, 0, true},
    };
    std::vector<std::unique_ptr<Listener>> clients;
    for (const auto &c : cases) {
        clients.push_back(std::make_unique<Listener>(port, c.param, c.type));
    }
    poller->start();
    poller->stop();
    for (size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(cases[i].param);
        const std::vector<Seen> seen = clients[i]->take();
        ASSERT_EQ(seen.size(), 1u);
        if (!cases[i].failed) {
            EXPECT_EQ(seen[0].value, cases[i].value);
        }
        EXPECT_EQ(seen[0].auxStatus != asynSuccess, cases[i].failed);
    }
}

TEST_F(PolledCallbacks, TheReportShowsThePolledValues)
{
    hvsim::setChannelValue(0, 1, "IMon", 7.25);
    poller->runCycle();
    char *text = nullptr;
    size_t size = 0;
    FILE *report = open_memstream(&text, &size);
    ASSERT_NE(report, nullptr);
    driverOf(port)->report(report, 1);
    fclose(report);
    const std::string shown(text, size);
    free(text);
    EXPECT_THAT(shown, HasSubstr("name=S00_C01_IMON, value=7.250000, status=0"));
    EXPECT_THAT(shown, HasSubstr("name=C_SWRELEASE, value=1.8.3, status=0"));
}

// Start-up reads every list once: the first cycle takes them.
TEST(PolledStartUp, ReadsEachListOnce)
{
    registerSupport();
    hvsim::useCrate(smallCrate());
    hvsim::clearCalls();
    MorvaneSetPollPeriod("1000");
    const std::string port = uniquePort("pollonce");
    (void)configure(port);
    MorvaneSetPollPeriod("0");
    std::map<std::string, int> lists;
    for (const hvsim::Call &call : hvsim::calls()) {
        if (call.function == "CAENHV_GetChParam" || call.function == "CAENHV_GetBdParam") {
            ++lists[call.function + " " + std::to_string(call.slot) + " " + call.parameter];
        }
    }
    const std::map<std::string, int> once = {
        {"CAENHV_GetBdParam 0 BdStatus", 1}, {"CAENHV_GetBdParam 0 ChStat", 1},
        {"CAENHV_GetBdParam 0 ClkEn", 1},    {"CAENHV_GetBdParam 0 HVMax", 1},
        {"CAENHV_GetBdParam 2 Temp", 1},     {"CAENHV_GetChParam 0 ChToGroup", 1},
        {"CAENHV_GetChParam 0 IMon", 1},     {"CAENHV_GetChParam 0 Pw", 1},
        {"CAENHV_GetChParam 0 Status", 1},   {"CAENHV_GetChParam 0 V0Set", 1},
    };
    EXPECT_EQ(lists, once);
    EXPECT_EQ(readFloat64(port, "S00_C01_IMON").value, 2.5) << "the value start-up read";
}

}  // namespace
