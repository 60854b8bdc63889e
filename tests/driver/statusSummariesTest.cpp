// statusSummariesTest.cpp - the status summaries counted from a table of
// polled status words: the channels on, ramping and tripped, the fault of a
// MAJOR bit, each channel once, the crate's sums, an unreadable word making
// its board's and the crate's summaries unreadable; and no summaries on a
// polled port without records.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driverSupport.h"
#include "pollPeriod.h"
#include "statusBits.h"
#include "statusSummaries.h"

namespace {

constexpr epicsUInt32 allBits = 0xFFFFFFFF;

// The statuses as numbers: asyn's parameter statuses beyond asynDisabled
// are no values of its enumeration.
constexpr int success = asynSuccess;
constexpr int error = asynError;
constexpr int undefined = asynParamUndefined;

// Slot 0: three channels, the last with two status words (parameters 0 to
// 3); slot 2: one channel (parameter 4).  The summaries' parameters follow.
constexpr int slot0Words[] = {0, 1, 2, 3};
constexpr int slot2Word = 4;
const SummaryParameters slot0{10, 11, 12, 13};
const SummaryParameters slot2{14, 15, 16, 17};
const SummaryParameters crate{18, 19, 20, 21};

struct Fixture {
    PolledValues values;
    StatusSummaries summaries;

    Fixture() : summaries({{0, slot0, {{0}, {1}, {2, 3}}}, {2, slot2, {{slot2Word}}}}, crate)
    {
        for (int index = 0; index <= slot2Word; ++index) {
            values.add(index, PolledValues::Kind::uint32Digital);
        }
        summaries.addTo(values);
    }

    void store(int index, epicsUInt32 word)
    {
        values.setUInt32(index, word, allBits, 0);
        values.setStatus(index, asynSuccess);
    }
};

// What a board's or the crate's summaries read.
struct Summaries {
    int on;
    int ramping;
    int tripped;
    epicsUInt32 fault;
    int status;

    bool operator==(const Summaries &other) const
    {
        return on == other.on && ramping == other.ramping && tripped == other.tripped &&
               fault == other.fault && status == other.status;
    }
};

void PrintTo(const Summaries &s, std::ostream *os)
{
    *os << "on " << s.on << ", ramping " << s.ramping << ", tripped " << s.tripped << ", fault "
        << s.fault << ", status " << s.status;
}

Summaries read(const PolledValues &values, const SummaryParameters &parameters)
{
    Summaries s{};
    s.status = static_cast<int>(values.getInt32(parameters.on, &s.on));
    for (const auto &[index, value] : {std::pair<int, int *>{parameters.ramping, &s.ramping},
                                       {parameters.tripped, &s.tripped}}) {
        EXPECT_EQ(static_cast<int>(values.getInt32(index, value)), s.status);
    }
    EXPECT_EQ(static_cast<int>(values.getUInt32(parameters.fault, &s.fault, allBits)), s.status);
    return s;
}

struct CountCase {
    const char *name;
    // The words of slot 0's parameters 0 to 3 and of slot 2's.
    epicsUInt32 words[5];
    Summaries board0;
    Summaries crate;
};

void PrintTo(const CountCase &c, std::ostream *os)
{
    *os << c.name;
}

class SummaryCounts : public testing::TestWithParam<CountCase> {};

TEST_P(SummaryCounts, CountEachChannelOnceAndSumTheBoards)
{
    const CountCase &c = GetParam();
    Fixture f;
    for (int index = 0; index <= slot2Word; ++index) {
        f.store(index, c.words[index]);
    }
    f.summaries.allStatusWordsChanged(f.values);
    EXPECT_EQ(read(f.values, slot0), c.board0);
    EXPECT_EQ(read(f.values, crate), c.crate);
}

// Bits: 1 on, 2 ramping up, 4 ramping down, 16 over-voltage (MINOR), 64
// external trip, 512 internal trip, 4096 bit 12 (no record).
INSTANTIATE_TEST_SUITE_P(
    Table, SummaryCounts,
    testing::Values(
        CountCase{"all off", {0, 0, 0, 0, 0}, {0, 0, 0, 0, success}, {0, 0, 0, 0, success}},
        CountCase{"on, ramping up and down",
                  {1 | 2, 1, 4, 0, 1},
                  {2, 2, 0, 0, success},
                  {3, 2, 0, 0, success}},
        CountCase{"internal and external trips are trips and faults",
                  {512, 64, 0, 0, 0},
                  {0, 0, 2, 1, success},
                  {0, 0, 2, 1, success}},
        CountCase{"a channel with two words counts once",
                  {0, 0, 1 | 512, 1 | 64, 0},
                  {1, 0, 1, 1, success},
                  {1, 0, 1, 1, success}},
        CountCase{"its second word alone counts it",
                  {0, 0, 0, 1 | 2, 0},
                  {1, 1, 0, 0, success},
                  {1, 1, 0, 0, success}},
        CountCase{"a MINOR bit is no fault",
                  {16, 0, 0, 0, 0},
                  {0, 0, 0, 0, success},
                  {0, 0, 0, 0, success}},
        CountCase{"bits without records count nowhere",
                  {4096, 0x10000, 0x80000000, 0, 0},
                  {0, 0, 0, 0, success},
                  {0, 0, 0, 0, success}},
        CountCase{"the other board's fault is the crate's",
                  {1, 0, 0, 0, 512},
                  {1, 0, 0, 0, success},
                  {1, 0, 1, 1, success}}));

// Every bit of MAJOR severity in the status-bit table, and no other, makes
// a fault.
TEST(SummaryFault, IsEveryMajorBitOfTheTable)
{
    for (const StatusBit &bit : statusBits(StatusWord::channelStatus)) {
        SCOPED_TRACE(bit.suffix);
        Fixture f;
        for (int index = 0; index <= slot2Word; ++index) {
            f.store(index, 0);
        }
        f.store(1, static_cast<epicsUInt32>(bit.key));
        f.summaries.allStatusWordsChanged(f.values);
        EXPECT_EQ(read(f.values, slot0).fault, bit.severity == AlarmSeverity::major ? 1u : 0u);
    }
}

// A word whose read failed, or that was never read, leaves its board's and
// the crate's summaries unreadable, not the other board's; the next good
// read makes them readable again.
TEST(SummaryStatus, AnUnreadableWordMakesItsBoardAndTheCrateUnreadable)
{
    for (const bool neverRead : {false, true}) {
        SCOPED_TRACE(neverRead ? "never read" : "its read failed");
        Fixture f;
        for (int index = 0; index <= slot2Word; ++index) {
            if (!(neverRead && index == 3)) {
                f.store(index, 1);
            }
        }
        if (!neverRead) {
            f.values.setStatus(3, asynError);
        }
        f.summaries.allStatusWordsChanged(f.values);
        EXPECT_EQ(read(f.values, slot0).status, error);
        EXPECT_EQ(read(f.values, slot0).on, 3) << "the words there are still counted";
        EXPECT_EQ(read(f.values, slot2), (Summaries{1, 0, 0, 0, success}));
        EXPECT_EQ(read(f.values, crate).status, error);
        f.store(3, 0);
        f.summaries.statusWordsChanged(f.values, {0});
        EXPECT_EQ(read(f.values, slot0), (Summaries{3, 0, 0, 0, success}));
        EXPECT_EQ(read(f.values, crate), (Summaries{4, 0, 0, 0, success}));
    }
}

// Only the boards named are counted again; the crate sums what each board
// was counted last; a board not counted yet leaves the crate unreadable.
TEST(SummaryUpdate, CountsOnlyTheBoardsNamed)
{
    Fixture f;
    for (int index = 0; index <= slot2Word; ++index) {
        f.store(index, 1);
    }
    EXPECT_EQ(read(f.values, crate).status, undefined) << "nothing counted yet";
    f.summaries.statusWordsChanged(f.values, {2});
    EXPECT_EQ(read(f.values, slot2), (Summaries{1, 0, 0, 0, success}));
    EXPECT_EQ(read(f.values, slot0).status, undefined);
    EXPECT_EQ(read(f.values, crate).status, error) << "slot 0 not counted yet";
    f.summaries.statusWordsChanged(f.values, {0, 7});
    EXPECT_EQ(read(f.values, crate), (Summaries{4, 0, 0, 0, success}));
    f.store(slot2Word, 512);
    f.store(0, 0);
    f.summaries.statusWordsChanged(f.values, {2});
    EXPECT_EQ(read(f.values, slot0).on, 3) << "slot 0 keeps its last count";
    EXPECT_EQ(read(f.values, crate), (Summaries{3, 0, 1, 1, success}));
    EXPECT_TRUE(f.summaries.holds(crate.fault));
    EXPECT_FALSE(f.summaries.holds(slot2Word));
}

// Without records a polled port has no summaries: they come with the
// records, like the whole-board commands.
TEST(SummaryRecords, ComeOnlyWithTheRecordsOfAPolledPort)
{
    drivertest::registerSupport();
    MorvaneSetPollPeriod("1000");
    hvsim::useCrate(drivertest::smallCrate());
    const std::string port = drivertest::uniquePort("nosum");
    (void)drivertest::configure(port);
    MorvaneSetPollPeriod("0");
    const std::vector<std::string> parameters = drivertest::parameters(port, true);
    ASSERT_THAT(parameters, testing::Contains("DRV_POLL_CYCLE Float64"));
    for (const std::string &parameter : parameters) {
        EXPECT_NE(parameter.rfind("SUM_", 0), 0u) << parameter;
    }
}

}  // namespace
