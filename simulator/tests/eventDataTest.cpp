// CAENHV_GetEventData on frames written by hand into a socket pair: a whole
// frame is handed out event by event; a frame cut short, a header that is
// none, sizes beyond the event structure's and bytes left over fail without
// handing anything out; a closed connection fails.  Also
// CAENHV_FreeEventData.  The wire format is the simulator's own (see
// simulator/README.md, "Events").
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "CAENHVWrapper.h"
#include "hvsim/Simulator.h"

namespace {

constexpr int ok = 0, invalidParameter = 26, socketError = 28, communicationError = 29;

void u8(std::string &out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
}

void u16(std::string &out, unsigned value)
{
    u8(out, value);
    u8(out, value >> 8);
}

void u32(std::string &out, std::uint32_t value)
{
    u16(out, value & 0xFFFF);
    u16(out, value >> 16);
}

// One event's bytes, its value given whole (kind byte and what follows).
std::string event(int type, int board, int channel, const std::string &item,
                  const std::string &value, int handle = 4)
{
    std::string out;
    u32(out, static_cast<std::uint32_t>(type));
    u32(out, static_cast<std::uint32_t>(handle));
    u32(out, static_cast<std::uint32_t>(board));
    u32(out, static_cast<std::uint32_t>(channel));
    u8(out, static_cast<unsigned>(item.size()));
    return out + item + value;
}

std::string floatValue(float value)
{
    std::uint32_t raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    std::string out(1, '\1');
    u32(out, raw);
    return out;
}

std::string intValue(int value)
{
    std::string out(1, '\2');
    u32(out, static_cast<std::uint32_t>(value));
    return out;
}

std::string textValue(const std::string &text)
{
    std::string out(1, '\3');
    u16(out, static_cast<unsigned>(text.size()));
    return out + text;
}

const std::string noValue(1, '\0');

// A payload: system SYNC, board 0 ASYNC, board 15 NOTAVAIL, the rest SYNC.
std::string payload(const std::vector<std::string> &events, std::uint32_t count)
{
    std::string out;
    u8(out, 0);
    for (int board = 0; board < 16; ++board) {
        u8(out, board == 0 ? 1 : board == 15 ? 3 : 0);
    }
    u32(out, count);
    for (const std::string &e : events) {
        out += e;
    }
    return out;
}

std::string payload(const std::vector<std::string> &events)
{
    return payload(events, static_cast<std::uint32_t>(events.size()));
}

std::string frame(const std::string &body, std::uint32_t length)
{
    std::string out = "HVEV";
    u32(out, length);
    return out + body;
}

std::string frame(const std::string &body)
{
    return frame(body, static_cast<std::uint32_t>(body.size()));
}

class EventDataTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }

    void TearDown() override
    {
        closeWriter();
        ::close(ends[0]);
        EXPECT_EQ(hvsim::outstandingEventBatches(), 0u);
    }

    void write(const std::string &bytes)
    {
        ASSERT_EQ(::send(ends[1], bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
    }

    void closeWriter()
    {
        if (ends[1] >= 0) {
            ::close(ends[1]);
            ends[1] = -1;
        }
    }

    int read()
    {
        return CAENHV_GetEventData(ends[0], &status, &events, &count);
    }

    int ends[2] = {-1, -1};
    CAENHV_SYSTEMSTATUS_t status{};
    CAENHVEVENT_TYPE_t *events = nullptr;
    unsigned int count = 12345;
};

TEST_F(EventDataTest, AWholeFrameIsHandedOutEventByEvent)
{
    const std::string longest(1024, 'L');
    write(frame(payload({event(PARAMETER, 3, 5, "VMon", floatValue(512.5f)),
                         event(PARAMETER, -1, -1, "Name", textValue("crate 7")),
                         event(PARAMETER, 3, -1, "BdStatus", intValue(-9)),
                         event(KEEPALIVE, -1, -1, "", noValue),
                         event(ALARM, -1, -1, std::string(20, 'I'), textValue(longest)),
                         event(TRMODE, -1, -1, "", intValue(1))})));
    ASSERT_EQ(read(), ok);
    ASSERT_EQ(count, 6u);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(hvsim::outstandingEventBatches(), 1u);
    EXPECT_EQ(status.System, SYNC);
    EXPECT_EQ(status.Board[0], ASYNC);
    EXPECT_EQ(status.Board[1], SYNC);
    EXPECT_EQ(status.Board[15], NOTAVAIL);

    EXPECT_EQ(events[0].Type, PARAMETER);
    EXPECT_EQ(events[0].SystemHandle, 4);
    EXPECT_EQ(events[0].BoardIndex, 3);
    EXPECT_EQ(events[0].ChannelIndex, 5);
    EXPECT_STREQ(events[0].ItemID, "VMon");
    EXPECT_EQ(events[0].Value.FloatValue, 512.5f);
    EXPECT_STREQ(events[1].Value.StringValue, "crate 7");
    EXPECT_EQ(events[2].Value.IntValue, -9);
    EXPECT_EQ(events[3].Type, KEEPALIVE);
    EXPECT_STREQ(events[3].ItemID, "");
    // Fields filled to the last byte have no NUL, as a crate may send them.
    EXPECT_EQ(std::string(events[4].ItemID, 20), std::string(20, 'I'));
    EXPECT_EQ(std::string(events[4].Value.StringValue, 1024), longest);
    EXPECT_EQ(events[5].Type, TRMODE);

    EXPECT_EQ(CAENHV_FreeEventData(&events), ok);
    EXPECT_EQ(events, nullptr);
    EXPECT_EQ(hvsim::outstandingEventBatches(), 0u);
}

TEST_F(EventDataTest, FramesFollowOneAnotherAndAnEmptyOneIsABatchToo)
{
    write(frame(payload({})) + frame(payload({event(PARAMETER, 0, 0, "Pw", intValue(1))})));
    ASSERT_EQ(read(), ok);
    EXPECT_EQ(count, 0u);
    EXPECT_NE(events, nullptr) << "a batch to release all the same";
    EXPECT_EQ(CAENHV_FreeEventData(&events), ok);
    ASSERT_EQ(read(), ok);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(events[0].Value.IntValue, 1);
    EXPECT_EQ(CAENHV_FreeEventData(&events), ok);
}

TEST_F(EventDataTest, BrokenFramesAndClosedConnectionsFailAndHandOutNothing)
{
    const std::string good = event(PARAMETER, 0, 0, "VMon", floatValue(1));
    const std::string whole = frame(payload({good}));
    struct Case {
        const char *what;
        std::string bytes;
        bool closeAfter;
        int result;
    };
    std::string wrongMagic = whole;
    wrongMagic[0] = 'X';
    const Case cases[] = {
        {"nothing, the connection closed", "", true, socketError},
        {"half a header", whole.substr(0, 5), true, socketError},
        {"half a payload", whole.substr(0, whole.size() - 2), true, socketError},
        {"not a frame's header", wrongMagic, false, communicationError},
        {"a frame of 4 GB", frame("", 0xFFFFFFFFu), false, communicationError},
        {"a payload shorter than the status", frame(std::string(10, '\0')), false,
         communicationError},
        {"more events announced than fit", frame(payload({good}, 2)), false, communicationError},
        {"a million events announced", frame(payload({good}, 1000000)), false,
         communicationError},
        {"an item name of 21 bytes",
         frame(payload({event(PARAMETER, 0, 0, std::string(21, 'N'), noValue)})), false,
         communicationError},
        {"an item name beyond the payload",
         frame(payload({event(PARAMETER, 0, 0, "VMon", "").substr(0, 18)})), false,
         communicationError},
        {"a text of 1025 bytes",
         frame(payload({event(PARAMETER, 0, 0, "Name", textValue(std::string(1025, 'T')))})),
         false, communicationError},
        {"a text beyond the payload",
         frame(payload({event(PARAMETER, 0, 0, "Name", textValue("abc").substr(0, 4))})), false,
         communicationError},
        {"a float cut short",
         frame(payload({event(PARAMETER, 0, 0, "VMon", floatValue(1).substr(0, 3))})), false,
         communicationError},
        {"a value kind of 4", frame(payload({event(PARAMETER, 0, 0, "VMon", "\4")})), false,
         communicationError},
        {"a type of 4", frame(payload({event(4, 0, 0, "VMon", noValue)})), false,
         communicationError},
        {"a type of -1", frame(payload({event(-1, 0, 0, "VMon", noValue)})), false,
         communicationError},
        {"bytes after the last event", frame(payload({good}) + "zz"), false, communicationError},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        write(c.bytes);
        if (c.closeAfter) {
            closeWriter();
        }
        events = nullptr;
        count = 12345;
        EXPECT_EQ(read(), c.result) << c.what;
        EXPECT_EQ(events, nullptr) << c.what;
        EXPECT_EQ(count, 12345u) << c.what;
        EXPECT_EQ(hvsim::outstandingEventBatches(), 0u) << c.what;
    }
}

// A socket that does not block: the rest of a frame that comes later is
// waited for.
TEST_F(EventDataTest, ASocketThatDoesNotBlockWaitsForTheRestOfItsFrame)
{
    ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
    const std::string whole = frame(payload({event(PARAMETER, 1, 2, "IMon", floatValue(3))}));
    write(whole.substr(0, 11));
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        write(whole.substr(11));
    });
    const int result = read();
    rest.join();
    ASSERT_EQ(result, ok);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(events[0].Value.FloatValue, 3);
    EXPECT_EQ(CAENHV_FreeEventData(&events), ok);
}

TEST_F(EventDataTest, MissingArgumentsAndForeignBatchesAreRefused)
{
    EXPECT_EQ(CAENHV_GetEventData(-1, &status, &events, &count), invalidParameter);
    EXPECT_EQ(CAENHV_GetEventData(ends[0], nullptr, &events, &count), invalidParameter);
    EXPECT_EQ(CAENHV_GetEventData(ends[0], &status, nullptr, &count), invalidParameter);
    EXPECT_EQ(CAENHV_GetEventData(ends[0], &status, &events, nullptr), invalidParameter);

    EXPECT_EQ(CAENHV_FreeEventData(nullptr), ok);
    CAENHVEVENT_TYPE_t *none = nullptr;
    EXPECT_EQ(CAENHV_FreeEventData(&none), ok);
    CAENHVEVENT_TYPE_t foreign{};
    CAENHVEVENT_TYPE_t *pointer = &foreign;
    EXPECT_EQ(CAENHV_FreeEventData(&pointer), invalidParameter) << "not a batch of the library's";
    EXPECT_EQ(pointer, &foreign);

    write(frame(payload({})));
    ASSERT_EQ(read(), ok);
    CAENHVEVENT_TYPE_t *copy = events;
    EXPECT_EQ(CAENHV_FreeEventData(&events), ok);
    EXPECT_EQ(CAENHV_FreeEventData(&copy), invalidParameter) << "released already";
}

}  // namespace
