// Another board in a slot of the default crate (slots 0 A1536 of 12
// channels, 1 A1834 of 24, 2 empty, 3 A7032 of 48), seen through
// CAENHV_GetCrateMap as the library sees it.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

using ::testing::HasSubstr;

struct SlotEntry {
    std::string model, description;
    ushort channels = 0;
    SerialNumber serial = 0;
    uchar fwMajor = 0, fwMinor = 0;

    bool operator==(const SlotEntry &other) const
    {
        return model == other.model && description == other.description &&
               channels == other.channels && serial == other.serial &&
               fwMajor == other.fwMajor && fwMinor == other.fwMinor;
    }
    bool operator!=(const SlotEntry &other) const { return !(*this == other); }
};

void PrintTo(const SlotEntry &e, std::ostream *os)
{
    *os << e.model << " \"" << e.description << "\" " << e.channels << " ch, serial " << e.serial
        << ", firmware " << int(e.fwMajor) << "." << int(e.fwMinor);
}

// The crate map of a handle, one entry per slot.
std::vector<SlotEntry> crateMap(int handle)
{
    ushort slots = 0;
    ushort *channels = nullptr;
    SerialNumber *serials = nullptr;
    char *models = nullptr, *descriptions = nullptr;
    uchar *minors = nullptr, *majors = nullptr;
    const int result = CAENHV_GetCrateMap(handle, &slots, &channels, &models, &descriptions,
                                          &serials, &minors, &majors);
    EXPECT_EQ(result, 0) << CAENHV_GetError(handle);
    if (result != 0) {
        return {};
    }
    const Freed<void> owned[] = {freed<void>(channels), freed<void>(models),
                                 freed<void>(descriptions), freed<void>(serials),
                                 freed<void>(minors), freed<void>(majors)};
    std::vector<SlotEntry> entries;
    const char *model = models, *description = descriptions;
    for (ushort i = 0; i < slots; ++i) {
        entries.push_back({model, description, channels[i], serials[i], majors[i], minors[i]});
        model += entries.back().model.size() + 1;
        description += entries.back().description.size() + 1;
    }
    return entries;
}

struct ReplacementCase {
    const char *name;
    int slot;
    const char *model;
    std::uint32_t serial;
    SlotEntry expected;
};

void PrintTo(const ReplacementCase &c, std::ostream *os)
{
    *os << c.name;
}

class Replacements : public ManualClockTest,
                     public ::testing::WithParamInterface<ReplacementCase> {};

TEST_P(Replacements, ChangeTheCrateMapOfThatSlotOnly)
{
    const ReplacementCase &c = GetParam();
    std::vector<SlotEntry> expected = crateMap(handle);
    ASSERT_EQ(expected.size(), 4u);
    expected[static_cast<std::size_t>(c.slot)] = c.expected;

    hvsim::replaceBoard(c.slot, c.model, c.serial);
    EXPECT_EQ(crateMap(handle), expected);
    EXPECT_EQ(crateMap(logIn()), expected) << "a new session sees it too";
}

// Models of the default crate come as it has them; others keep the old
// board's channels, description and firmware.
INSTANTIATE_TEST_SUITE_P(
    DefaultCrate, Replacements,
    ::testing::Values(
        ReplacementCase{"SameModelOtherSerial", 0, "A1536", 9,
                        {"A1536", "12 Ch Pos. 3.5kV 3mA", 12, 9, 1, 4}},
        ReplacementCase{"KnownModelWithMoreChannels", 0, "A7032", 65535,
                        {"A7032", "48 Ch Neg. 3kV 1mA", 48, 65535, 2, 0}},
        ReplacementCase{"KnownModelWithFewerChannels", 3, "A1834", 0,
                        {"A1834", "24 Ch Pos. 3kV 200uA", 24, 0, 3, 10}},
        ReplacementCase{"UnknownModelKeepsTheChannels", 1, "X999", 4242,
                        {"X999", "24 Ch Pos. 3kV 200uA", 24, 4242, 3, 10}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ManualClockTest, AKnownBoardPutIntoALiveCrateRampsOnItsNewChannels)
{
    hvsim::replaceBoard(0, "A7032", 5);
    const ushort channel = 40;  // beyond the old board's 12
    char *names = nullptr;
    int count = 0;
    ASSERT_EQ(CAENHV_GetChParamInfo(handle, 0, channel, &names, &count), 0) << error();
    std::free(names);
    EXPECT_EQ(count, 15);

    float volts = 0;
    ASSERT_EQ(CAENHV_GetChParam(handle, 0, "VMon", 1, &channel, &volts), 0);
    const float start = volts;
    float raised = start + 100;
    ASSERT_EQ(CAENHV_SetChParam(handle, 0, "V0Set", 1, &channel, &raised), 0) << error();
    const double rampUp = hvsim::channelValue(0, channel, "RUp");
    at(1);
    ASSERT_EQ(CAENHV_GetChParam(handle, 0, "VMon", 1, &channel, &volts), 0);
    EXPECT_FLOAT_EQ(volts, start + static_cast<float>(rampUp)) << "one second of its ramp";
}

TEST_F(ManualClockTest, ACrateBackFromARebootShowsTheBoardChangedWhileItWasDown)
{
    const std::vector<SlotEntry> before = crateMap(handle);
    hvsim::rebootCrate(30);
    hvsim::replaceBoard(1, "A1834", 1001);
    at(30);
    const std::vector<SlotEntry> after = crateMap(logIn());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[1].serial, 1001);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[0], before[0]);
}

struct BadReplacement {
    const char *name;
    int slot;
    const char *model;
    std::size_t crate;
    const char *message;
};

void PrintTo(const BadReplacement &c, std::ostream *os)
{
    *os << c.name;
}

class BadReplacements : public SimulatorTest,
                        public ::testing::WithParamInterface<BadReplacement> {};

TEST_P(BadReplacements, AreRefusedWithTheReasonAndChangeNothing)
{
    const BadReplacement &c = GetParam();
    const std::vector<SlotEntry> before = crateMap(handle);
    try {
        hvsim::replaceBoard(c.slot, c.model, 77, c.crate);
        ADD_FAILURE() << "no error";
    } catch (const std::exception &error) {  // invalid_argument or runtime_error
        EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
    EXPECT_EQ(crateMap(handle), before);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultCrate, BadReplacements,
    ::testing::Values(
        BadReplacement{"EmptySlot", 2, "A1536", 0,
                       "hvsim: slot 2 is empty (only a board can be replaced)"},
        BadReplacement{"SlotBeyondTheCrate", 4, "A1536", 0,
                       "hvsim: no slot 4 (the crate has slots 0 to 3)"},
        BadReplacement{"NegativeSlot", -1, "A1536", 0, "hvsim: no slot -1"},
        BadReplacement{"EmptyModel", 0, "", 0, "hvsim: a board's model is not empty"},
        BadReplacement{"CrateNotServed", 0, "A1536", 1, "hvsim: no crate 1 (1 served)"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
