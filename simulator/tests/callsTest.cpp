// The calls the simulator records, and calls from several threads at once.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

struct CallCase {
    std::function<void(int handle)> call;
    const char *recorded;
};

const ushort channel5 = 5, slot1 = 1;

TEST_F(SimulatorTest, CallsAreRecordedWithTheirArguments)
{
    const CallCase cases[] = {
        {[](int h) {
             float v;
             CAENHV_GetChParam(h, 3, "V0Set", 1, &channel5, &v);
         },
         R"(CAENHV_GetChParam(h=0, slot=3, ch=5, par="V0Set", n=1))"},
        {[](int h) {
             float v = 1500.5f;
             CAENHV_SetChParam(h, 3, "V0Set", 1, &channel5, &v);
         },
         R"(CAENHV_SetChParam(h=0, slot=3, ch=5, par="V0Set", n=1, value=1500.5))"},
        {[](int h) {
             std::int32_t v = -2;
             CAENHV_SetChParam(h, 3, "ChToGroup", 1, &channel5, &v);
         },
         R"(CAENHV_SetChParam(h=0, slot=3, ch=5, par="ChToGroup", n=1, value=-2))"},
        {[](int h) {
             float v;
             CAENHV_GetBdParamProp(h, 3, "HVMax", "Type", &v);
         },
         R"(CAENHV_GetBdParamProp(h=0, slot=3, par="HVMax", prop="Type"))"},
        {[](int h) {
             std::uint32_t v = 2;
             CAENHV_SetBdParam(h, 1, &slot1, "IlkMode", &v);
         },
         R"(CAENHV_SetBdParam(h=0, slot=1, par="IlkMode", n=1, value=2))"},
        {[](int h) {
             std::uint8_t v = 44;
             CAENHV_SetSysProp(h, "HVFanSpeed", &v);
         },
         R"(CAENHV_SetSysProp(h=0, prop="HVFanSpeed", value=44))"},
        {[](int h) {
             char v[] = "New name";
             CAENHV_SetSysProp(h, "Name", v);
         },
         R"(CAENHV_SetSysProp(h=0, prop="Name", value="New name"))"},
        {[](int h) {
             std::uint32_t v;
             CAENHV_SetSysProp(h, "NoSuch", &v);
         },
         R"(CAENHV_SetSysProp(h=0, prop="NoSuch"))"},
        {[](int h) {
             unsigned mode, type;
             CAENHV_GetSysPropInfo(h, "Name", &mode, &type);
         },
         R"(CAENHV_GetSysPropInfo(h=0, prop="Name"))"},
        {[](int h) {
             char *names = nullptr;
             int count = 0;
             CAENHV_GetChParamInfo(h, 0, 2, &names, &count);
             std::free(names);
         },
         R"(CAENHV_GetChParamInfo(h=0, slot=0, ch=2))"},
        {[](int h) {
             ushort n, *a;
             SerialNumber *b;
             char *c, *d;
             uchar *e, *f;
             CAENHV_GetCrateMap(h, &n, &a, &c, &d, &b, &e, &f);
             for (void *buffer : {static_cast<void *>(a), static_cast<void *>(b),
                                  static_cast<void *>(c), static_cast<void *>(d),
                                  static_cast<void *>(e), static_cast<void *>(f)}) {
                 std::free(buffer);
             }
         },
         "CAENHV_GetCrateMap(h=0)"},
        {[](int h) { CAENHV_DeinitSystem(h); }, "CAENHV_DeinitSystem(h=0)"},
        {[](int h) { CAENHV_GetSysPropList(h, nullptr, nullptr); },
         "CAENHV_GetSysPropList(h=0)"},
        {[](int h) { CAENHV_GetExecCommList(h, nullptr, nullptr); },
         "CAENHV_GetExecCommList(h=0)"},
        {[](int h) { CAENHV_ExecComm(h, "ClearAlarm"); },
         R"(CAENHV_ExecComm(h=0, comm="ClearAlarm"))"},
    };
    for (const CallCase &c : cases) {
        hvsim::clearCalls();
        c.call(handle);
        EXPECT_THAT(hvsim::callStrings(), ElementsAre(c.recorded));
    }
}

// The log holds the password as it was given, also a refused one and a
// missing one; its text, as the log prints it and as a test shows a call,
// never does.
TEST_F(SimulatorTest, LogInRecordsThePasswordThatTheLogsTextLeavesOut)
{
    hvsim::CrateDescription crate = hvsim::defaultCrate();
    crate.password = "s3cret";
    hvsim::useCrate(crate);
    handle = logIn("10.0.0.1", "admin", "s3cret");
    int refused = -1;
    CAENHV_InitSystem(SY2527, LINKTYPE_TCPIP, const_cast<char *>("10.0.0.7"), "admin", "s3cret!",
                      &refused);
    CAENHV_InitSystem(SY4527, LINKTYPE_TCPIP, const_cast<char *>("10.0.0.8"), "admin", nullptr,
                      &refused);
    EXPECT_THAT(hvsim::callStrings(),
                ElementsAre(R"(CAENHV_InitSystem(type=2, link=0, addr="10.0.0.1", user="admin"))",
                            R"(CAENHV_InitSystem(type=1, link=0, addr="10.0.0.7", user="admin"))",
                            R"(CAENHV_InitSystem(type=2, link=0, addr="10.0.0.8", user="admin"))"));
    std::vector<std::string> passwords;
    for (const hvsim::Call &call : hvsim::calls()) {
        passwords.push_back(call.password);
        EXPECT_THAT(call.toString(), Not(HasSubstr("s3cret")));
        EXPECT_THAT(::testing::PrintToString(call), Not(HasSubstr("s3cret")));
    }
    EXPECT_THAT(passwords, ElementsAre("s3cret", "s3cret!", ""));
}

// Every slot and channel of a call's lists, in the order given; the first
// of each where the log's text shows one.
TEST_F(SimulatorTest, CallsRecordEverySlotAndChannelTheyName)
{
    const ushort channels[] = {5, 0, 7};
    const ushort slots[] = {3, 1};
    float values[] = {10, 20, 30};
    float read[3];
    char *names = nullptr;
    int count = 0;
    hvsim::clearCalls();
    CAENHV_SetChParam(handle, 3, "V0Set", 3, channels, values);
    CAENHV_GetChParam(handle, 3, "V0Set", 3, channels, read);
    CAENHV_GetBdParam(handle, 2, slots, "HVMax", read);
    CAENHV_GetChParamInfo(handle, 1, 4, &names, &count);
    std::free(names);
    CAENHV_GetCrateMap(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    const std::vector<hvsim::Call> recorded = hvsim::calls();
    ASSERT_EQ(recorded.size(), 5u);
    const struct {
        std::vector<int> slots, channels;
        int slot, channel;
    } expected[] = {
        {{3}, {5, 0, 7}, 3, 5}, {{3}, {5, 0, 7}, 3, 5}, {{3, 1}, {}, 3, -1},
        {{1}, {4}, 1, 4},       {{}, {}, -1, -1},
    };
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(recorded[i].toString());
        EXPECT_EQ(recorded[i].slots, expected[i].slots);
        EXPECT_EQ(recorded[i].channels, expected[i].channels);
        EXPECT_EQ(recorded[i].slot, expected[i].slot);
        EXPECT_EQ(recorded[i].channel, expected[i].channel);
    }
    EXPECT_EQ(recorded[0].value, "10,20,30");
    EXPECT_EQ(recorded[0].toString(),
              R"(CAENHV_SetChParam(h=0, slot=3, ch=5, par="V0Set", n=3, value=10,20,30))");
}

TEST_F(SimulatorTest, RefusedCallsAreRecordedAndGetErrorIsNot)
{
    hvsim::addFault([] {
        hvsim::Fault f;
        f.call = "CAENHV_GetSysProp";
        return f;
    }());
    hvsim::clearCalls();
    char text[4096];
    CAENHV_GetSysProp(handle, "Name", text);
    CAENHV_GetSysProp(handle + 1, "Name", text);
    CAENHV_GetError(handle);
    const auto recorded = hvsim::calls();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].handle, handle);
    EXPECT_EQ(recorded[0].property, "Name");
    EXPECT_EQ(recorded[1].handle, handle + 1);

    hvsim::clearCalls();
    EXPECT_TRUE(hvsim::calls().empty());
}

TEST_F(SimulatorTest, RecordingSwitchedOffKeepsTheLogAsItIsUntilReset)
{
    char text[4096];
    hvsim::clearCalls();
    CAENHV_GetSysProp(handle, "Name", text);
    hvsim::setCallRecording(false);
    CAENHV_GetSysProp(handle, "SwRelease", text);
    ASSERT_EQ(hvsim::calls().size(), 1u);
    EXPECT_EQ(hvsim::calls()[0].property, "Name");

    hvsim::setCallRecording(true);
    CAENHV_GetSysProp(handle, "IPAddr", text);
    ASSERT_EQ(hvsim::calls().size(), 2u);
    EXPECT_EQ(hvsim::calls()[1].property, "IPAddr");

    hvsim::setCallRecording(false);
    hvsim::reset();
    serve(hvsim::defaultCrate());
    CAENHV_GetSysProp(handle, "Name", text);
    EXPECT_FALSE(hvsim::calls().empty()) << "reset() switches recording back on";
}

// Two crates, one thread each, writing and reading back their own values.
TEST_F(SimulatorTest, HandlesOfDifferentCratesServeThreadsAtOnce)
{
    auto atAddress = [](const char *address) {
        hvsim::CrateDescription crate = hvsim::defaultCrate();
        crate.address = address;
        return crate;
    };
    hvsim::useCrates({atAddress("10.0.0.1"), atAddress("10.0.0.2")});
    const int handles[] = {logIn("10.0.0.1"), logIn("10.0.0.2")};
    constexpr int rounds = 2000;
    int mismatches[2] = {0, 0};
    auto work = [&](int which) {
        const ushort channel = 1;
        for (int i = 0; i < rounds; ++i) {
            float written = static_cast<float>((i % 1000) + which * 1000 + 1);
            float read = 0;
            if (CAENHV_SetChParam(handles[which], 3, "V0Set", 1, &channel, &written) != 0 ||
                CAENHV_GetChParam(handles[which], 3, "V0Set", 1, &channel, &read) != 0 ||
                read != written) {
                ++mismatches[which];
            }
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    EXPECT_EQ(hvsim::channelValue(3, 1, "V0Set", 0), 1000);
    EXPECT_EQ(hvsim::channelValue(3, 1, "V0Set", 1), 2000);
    EXPECT_EQ(hvsim::calls().size(), 2u + 4u * rounds);
}

// A list call waits the cost of each of its values: 48 channels cost 48
// times what one costs.
TEST_F(SimulatorTest, ListCallsWaitForEachValue)
{
    hvsim::Board board;
    board.model = "A1536";
    board.channels.assign(48, {hvsim::build::numeric("V0Set")});
    hvsim::CrateDescription crate;
    crate.slots = {board};
    serve(crate);
    constexpr std::chrono::microseconds perValue(500);
    hvsim::setLatencyPerValue(perValue);
    std::vector<ushort> channels(48);
    for (ushort c = 0; c < channels.size(); ++c) {
        channels[c] = c;
    }
    std::vector<float> values(channels.size());
    const auto timed = [&](ushort count) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CAENHV_GetChParam(handle, 0, "V0Set", count, channels.data(), values.data()), 0)
            << error();
        return std::chrono::steady_clock::now() - start;
    };
    const auto single = timed(1);
    const auto list = timed(48);
    hvsim::setLatencyPerValue(std::chrono::microseconds(0));
    EXPECT_GE(single, perValue);
    EXPECT_GE(list, 48 * perValue);
    EXPECT_LT(single, list);
}

}  // namespace
