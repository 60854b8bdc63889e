// eventBatchTest.cpp - the crate's events into a port's values: each item
// found by board, channel and name and decoded by its kind, what the port
// does not know or cannot read skipped and counted, keep-alives and alarms
// counted, and no value older than a write of its item stored.
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crate.h"
#include "driverSupport.h"
#include "eventBatch.h"
#include "eventPlan.h"

using namespace drivertest;
using testing::ElementsAre;

namespace {

CrateEvent parameter(int board, int channel, const std::string &item)
{
    CrateEvent event;
    event.type = CrateEvent::Type::parameter;
    event.board = board;
    event.channel = channel;
    event.item = item;
    return event;
}

CrateEvent floatEvent(int board, int channel, const std::string &item, float value)
{
    CrateEvent event = parameter(board, channel, item);
    event.floatValue = value;
    return event;
}

CrateEvent intEvent(int board, int channel, const std::string &item, int32_t value)
{
    CrateEvent event = parameter(board, channel, item);
    event.intValue = value;
    return event;
}

CrateEvent textEvent(int board, int channel, const std::string &item, const std::string &text)
{
    CrateEvent event = parameter(board, channel, item);
    event.text = text;
    return event;
}

CrateEvent ofType(CrateEvent::Type type, const std::string &text = "")
{
    CrateEvent event;
    event.type = type;
    event.text = text;
    return event;
}

CrateEvent cut(CrateEvent event)
{
    event.itemCut = true;
    return event;
}

// A value the batch leaves in an item: a number, or a text for a string.
struct Stored {
    int board;
    int channel;
    const char *item;
    double number;
    const char *text = nullptr;
};

struct BatchCase {
    const char *name;
    std::vector<CrateEvent> events;
    int stored;
    int skipped;
    int keepalives;
    int alarms;
    std::vector<Stored> values;
};

void PrintTo(const BatchCase &c, std::ostream *os)
{
    *os << c.name;
}

// The small crate's model, every item with a parameter index of its own.
class EventBatches : public testing::TestWithParam<BatchCase> {
protected:
    void SetUp() override
    {
        hvsim::useCrate(smallCrate());
        crate_ = ICrate::create(2, "10.0.0.1", "admin", "admin");
        plan_ = EventPlan(*crate_, [this](const void *object) {
            return indices_.emplace(object, static_cast<int>(indices_.size())).first->second;
        });
        for (const EventPlan::Subscription &subscription : plan_.subscriptions()) {
            for (size_t i = 0; i < subscription.names.size(); ++i) {
                const int board = subscription.target.scope == SubscriptionTarget::Scope::system
                                      ? -1
                                      : subscription.target.slot;
                const int channel = subscription.target.scope == SubscriptionTarget::Scope::channel
                                        ? subscription.target.channel
                                        : -1;
                const EventItem *item = plan_.find(board, channel, subscription.names[i]);
                ASSERT_NE(item, nullptr) << subscription.names[i];
                values_.add(item->index, item->kind);
            }
        }
    }
    void TearDown() override { hvsim::reset(); }

    BatchCounts store(const std::vector<CrateEvent> &events, WriteGenerations::Generation start)
    {
        const BatchTarget target{plan_, values_, writes_, nullptr,
                                 [this](const std::string &text) { alarms_.push_back(text); }};
        return storeBatch(events, target, start);
    }

    int indexOf(int board, int channel, const std::string &item) const
    {
        const EventItem *found = plan_.find(board, channel, item);
        return found != nullptr ? found->index : -1;
    }

    Crate crate_;
    std::map<const void *, int> indices_;
    EventPlan plan_;
    PolledValues values_;
    WriteGenerations writes_;
    std::vector<std::string> alarms_;
};

TEST_P(EventBatches, StoreWhatThePortKnowsAndCountTheRest)
{
    const BatchCase &c = GetParam();
    const BatchCounts counts = store(c.events, writes_.readStarts());
    EXPECT_EQ(counts.events, static_cast<int>(c.events.size()));
    EXPECT_EQ(counts.stored, c.stored);
    EXPECT_EQ(counts.skipped, c.skipped);
    EXPECT_EQ(counts.keepalives, c.keepalives);
    EXPECT_EQ(counts.alarms, c.alarms);
    EXPECT_EQ(values_.pending(), static_cast<size_t>(c.stored));
    for (const Stored &value : c.values) {
        const int index = indexOf(value.board, value.channel, value.item);
        ASSERT_GE(index, 0) << value.item;
        EXPECT_EQ(values_.status(index), asynSuccess) << value.item;
        double number = 0;
        epicsInt32 integer = 0;
        epicsUInt32 bits = 0;
        std::string text;
        if (values_.getFloat64(index, &number) != asynParamWrongType) {
            EXPECT_EQ(number, value.number) << value.item;
        } else if (values_.getInt32(index, &integer) != asynParamWrongType) {
            EXPECT_EQ(integer, value.number) << value.item;
        } else if (values_.getUInt32(index, &bits, 0xFFFFFFFF) != asynParamWrongType) {
            EXPECT_EQ(bits, value.number) << value.item;
        } else {
            ASSERT_EQ(values_.getOctet(index, text), asynSuccess) << value.item;
            EXPECT_EQ(text, value.text) << value.item;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventBatches,
    testing::Values(
        BatchCase{"channel parameters of every kind",
                  {floatEvent(0, 1, "V0Set", 250.5f), floatEvent(0, 0, "IMon", 2.25f),
                   intEvent(0, 1, "Pw", 0), intEvent(0, 0, "Status", 9),
                   intEvent(0, 1, "ChToGroup", -3)},
                  5,
                  0,
                  0,
                  0,
                  {{0, 1, "V0Set", 250.5},
                   {0, 0, "IMon", 2.25},
                   {0, 1, "Pw", 0},
                   {0, 0, "Status", 9},
                   {0, 1, "ChToGroup", -3}}},
        BatchCase{"board parameters, channel -1",
                  {floatEvent(0, -1, "HVMax", 3000), intEvent(0, -1, "ClkEn", 1),
                   intEvent(0, -1, "BdStatus", 4), intEvent(0, -1, "ChStat", 2),
                   floatEvent(2, -1, "Temp", 35.5f)},
                  5,
                  0,
                  0,
                  0,
                  {{0, -1, "HVMax", 3000},
                   {0, -1, "ClkEn", 1},
                   {0, -1, "BdStatus", 4},
                   {0, -1, "ChStat", 2},
                   {2, -1, "Temp", 35.5}}},
        BatchCase{"system properties by their type, board -1",
                  {floatEvent(-1, -1, "Temp", 40.25f), intEvent(-1, -1, "HvPwSM", 2),
                   intEvent(-1, -1, "HVClkConf", 0), textEvent(-1, -1, "Name", "crate two")},
                  4,
                  0,
                  0,
                  0,
                  {{-1, -1, "Temp", 40.25},
                   {-1, -1, "HvPwSM", 2},
                   {-1, -1, "HVClkConf", 0},
                   {-1, -1, "Name", 0, "crate two"}}},
        BatchCase{"items, boards and channels the port does not know",
                  {floatEvent(0, 0, "Nope", 1), floatEvent(7, 0, "V0Set", 1),
                   floatEvent(0, 9, "V0Set", 1), floatEvent(1, 0, "V0Set", 1),
                   floatEvent(-5, 0, "V0Set", 1), floatEvent(0, -1, "V0Set", 1),
                   floatEvent(0, 0, "HVMax", 1), intEvent(-1, -1, "ClearAlarm", 1), parameter(0, 0, "")},
                  0,
                  9,
                  0,
                  0,
                  {}},
        BatchCase{"a channel renamed, on a port without names",
                  {textEvent(0, 1, "Name", "beam left")},
                  0,
                  1,
                  0,
                  0,
                  {}},
        BatchCase{"garbled events and transfer-mode events",
                  {cut(floatEvent(0, 0, "V0Set", 1)), ofType(CrateEvent::Type::unknown),
                   ofType(CrateEvent::Type::transferMode), floatEvent(0, 0, "V0Set", 7)},
                  1,
                  3,
                  0,
                  0,
                  {{0, 0, "V0Set", 7}}},
        BatchCase{"keep-alives and alarms",
                  {ofType(CrateEvent::Type::keepalive), ofType(CrateEvent::Type::alarm, "Trip"),
                   ofType(CrateEvent::Type::keepalive)},
                  0,
                  0,
                  2,
                  1,
                  {}}));

TEST_F(EventBatches, AnAlarmsTextIsPassedOn)
{
    (void)store({ofType(CrateEvent::Type::alarm, "Over voltage on slot 0")}, 0);
    EXPECT_THAT(alarms_, ElementsAre("Over voltage on slot 0"));
}

TEST_F(EventBatches, AValueOfABatchBegunBeforeAWriteOfItsItemIsNotStored)
{
    const int v0set = indexOf(0, 1, "V0Set");
    const int imon = indexOf(0, 1, "IMon");
    const WriteGenerations::Generation before = writes_.readStarts();
    writes_.noteWrite(v0set);
    const BatchCounts older =
        store({floatEvent(0, 1, "V0Set", 10), floatEvent(0, 1, "IMon", 3)}, before);
    EXPECT_EQ(older.older, 1);
    EXPECT_EQ(older.stored, 1);
    EXPECT_FALSE(values_.defined(v0set));
    EXPECT_TRUE(values_.defined(imon));
    const BatchCounts newer = store({floatEvent(0, 1, "V0Set", 20)}, writes_.readStarts());
    EXPECT_EQ(newer.stored, 1);
    double value = 0;
    EXPECT_EQ(values_.getFloat64(v0set, &value), asynSuccess);
    EXPECT_EQ(value, 20);
}

}  // namespace
