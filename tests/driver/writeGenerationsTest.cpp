// writeGenerationsTest.cpp - "newer wins": which values of a read are older
// than a write of their item, by the order of the writes and the reads'
// beginnings.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "writeGenerations.h"

namespace {

// In order: a write of the item (an index 0 and up), or the beginning of the
// next read (readBegins).
constexpr int readBegins = -1;

struct Check {
    size_t read;  // the reads in the order they began, from 0
    int index;
    bool writtenSince;
};

struct GenerationCase {
    const char *name;
    std::vector<int> steps;
    std::vector<Check> checks;
};

void PrintTo(const GenerationCase &c, std::ostream *os)
{
    *os << c.name;
}

class WriteGenerationsOrder : public testing::TestWithParam<GenerationCase> {};

TEST_P(WriteGenerationsOrder, AValueIsOlderOnlyThanAWriteSentAfterItsReadBegan)
{
    const GenerationCase &c = GetParam();
    WriteGenerations generations;
    std::vector<WriteGenerations::Generation> reads;
    for (const int step : c.steps) {
        if (step == readBegins) {
            reads.push_back(generations.readStarts());
        } else {
            generations.noteWrite(step);
        }
    }
    for (const Check &check : c.checks) {
        ASSERT_LT(check.read, reads.size());
        EXPECT_EQ(generations.writtenSince(check.index, reads[check.read]), check.writtenSince)
            << "item " << check.index << ", read " << check.read;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteGenerationsOrder,
    testing::Values(
        GenerationCase{"no write", {readBegins}, {{0, 5, false}}},
        GenerationCase{"a write before the read", {5, readBegins}, {{0, 5, false}}},
        GenerationCase{"a write inside the read, of that item only",
                       {readBegins, 5},
                       {{0, 5, true}, {0, 6, false}}},
        GenerationCase{
            "one write before, another inside", {5, readBegins, 6}, {{0, 5, false}, {0, 6, true}}},
        GenerationCase{"the item written again inside", {5, readBegins, 5}, {{0, 5, true}}},
        GenerationCase{"two reads, the write between their beginnings",
                       {readBegins, 5, readBegins},
                       {{0, 5, true}, {1, 5, false}}},
        GenerationCase{"many items written before, one inside",
                       {1, 2, 3, 4, readBegins, 2},
                       {{0, 1, false}, {0, 2, true}, {0, 3, false}, {0, 4, false}}}));

}  // namespace
