// The list calls' buffers, parsed the way the library walks them.
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

using ::testing::ElementsAreArray;

// NUL-terminated texts one after the other, `count` of them.
std::vector<std::string> backToBack(const char *buffer, std::size_t count)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        texts.emplace_back(buffer);
        buffer += texts.back().size() + 1;
    }
    return texts;
}

// 10-byte name fields up to the first empty one, or `count` of them.
std::vector<std::string> nameFields(const char *buffer, std::optional<int> count = std::nullopt)
{
    std::vector<std::string> names;
    for (const char *field = buffer; *field != '\0'; field += 10) {
        if (count && static_cast<int>(names.size()) == *count) {
            break;
        }
        EXPECT_NE(std::memchr(field, '\0', 10), nullptr) << "field without NUL";
        names.emplace_back(field);
    }
    return names;
}

std::vector<std::string> namesOf(const std::vector<hvsim::Parameter> &parameters)
{
    std::vector<std::string> names;
    for (const auto &parameter : parameters) {
        names.push_back(parameter.name.substr(0, 9));
    }
    return names;
}

hvsim::Board board(const char *model, const char *description, int channels)
{
    hvsim::Board b;
    b.model = model;
    b.description = description;
    b.serial = 4321;
    b.fwMajor = 7;
    b.fwMinor = 12;
    b.channels.assign(static_cast<std::size_t>(channels), {});
    return b;
}

hvsim::CrateDescription withSlots(std::vector<std::optional<hvsim::Board>> slots)
{
    hvsim::CrateDescription crate;
    crate.slots = std::move(slots);
    return crate;
}

struct CrateMapCase {
    const char *name;
    hvsim::CrateDescription crate;
};

void PrintTo(const CrateMapCase &c, std::ostream *os)
{
    *os << c.name;
}

class CrateMapLayout : public SimulatorTest, public ::testing::WithParamInterface<CrateMapCase> {};

TEST_P(CrateMapLayout, ListsEverySlotWithEmptyTextsForEmptySlots)
{
    const hvsim::CrateDescription &crate = GetParam().crate;
    serve(crate);
    ushort slots = 9999;
    ushort *channels = nullptr;
    SerialNumber *serials = nullptr;
    char *models = nullptr, *descriptions = nullptr;
    uchar *minors = nullptr, *majors = nullptr;
    ASSERT_EQ(CAENHV_GetCrateMap(handle, &slots, &channels, &models, &descriptions, &serials,
                                 &minors, &majors),
              0);
    EXPECT_EQ(hvsim::outstandingBuffers(), 6u);
    const Freed<void> owned[] = {freed<void>(channels), freed<void>(models),
                                 freed<void>(descriptions), freed<void>(serials),
                                 freed<void>(minors), freed<void>(majors)};
    for (const auto &buffer : owned) {
        EXPECT_NE(buffer.get(), nullptr) << "every list is a buffer, also for 0 slots";
    }

    ASSERT_EQ(slots, crate.slots.size());
    const auto modelTexts = backToBack(models, slots);
    const auto descriptionTexts = backToBack(descriptions, slots);
    for (std::size_t i = 0; i < slots; ++i) {
        const auto &b = crate.slots[i];
        SCOPED_TRACE("slot " + std::to_string(i));
        EXPECT_EQ(modelTexts[i], b ? b->model : "");
        EXPECT_EQ(descriptionTexts[i], b ? b->description : "");
        EXPECT_EQ(channels[i], b ? b->channels.size() : 0u);
        EXPECT_EQ(serials[i], b ? b->serial : 0);
        EXPECT_EQ(minors[i], b ? b->fwMinor : 0);
        EXPECT_EQ(majors[i], b ? b->fwMajor : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crates, CrateMapLayout,
    ::testing::Values(
        CrateMapCase{"Default", hvsim::defaultCrate()},
        CrateMapCase{"NoSlots", withSlots({})},
        CrateMapCase{"OnlyEmptySlots", withSlots({std::nullopt, std::nullopt})},
        CrateMapCase{"BoardAfterEmptySlotsLongTexts",
                     withSlots({std::nullopt, std::nullopt, std::nullopt,
                                board("A-very-long-model-name", "A description of forty-odd characters", 0),
                                board("X", "", 3)})}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, PropertyNamesComeBackToBackInCrateOrder)
{
    ushort count = 0;
    char *names = nullptr;
    ASSERT_EQ(CAENHV_GetSysPropList(handle, &count, &names), 0);
    const auto owned = freed(names);
    EXPECT_EQ(hvsim::outstandingBuffers(), 1u);

    std::vector<std::string> expected;
    for (const auto &property : hvsim::defaultCrate().properties) {
        expected.push_back(property.name);
    }
    ASSERT_EQ(count, expected.size());
    EXPECT_THAT(backToBack(names, count), ElementsAreArray(expected));
}

TEST_F(SimulatorTest, NoPropertiesStillGiveABufferToFree)
{
    serve(withSlots({}));
    ushort count = 99;
    char *names = nullptr;
    ASSERT_EQ(CAENHV_GetSysPropList(handle, &count, &names), 0);
    const auto owned = freed(names);
    EXPECT_EQ(count, 0);
    EXPECT_NE(names, nullptr);
}

TEST_F(SimulatorTest, BoardParameterNamesAreTenByteFieldsEndedByAnEmptyOne)
{
    const auto crate = hvsim::defaultCrate();
    for (std::size_t slot = 0; slot < crate.slots.size(); ++slot) {
        if (!crate.slots[slot]) {
            continue;
        }
        SCOPED_TRACE("slot " + std::to_string(slot));
        char *names = nullptr;
        ASSERT_EQ(CAENHV_GetBdParamInfo(handle, static_cast<ushort>(slot), &names), 0);
        const auto owned = freed(names);
        const auto expected = namesOf(crate.slots[slot]->parameters);
        EXPECT_THAT(nameFields(names), ElementsAreArray(expected));
        EXPECT_EQ(names[expected.size() * 10], '\0') << "the closing empty field";
    }
}

TEST_F(SimulatorTest, ChannelParameterNamesAreParNumberTenByteFields)
{
    const auto crate = hvsim::defaultCrate();
    for (std::size_t slot = 0; slot < crate.slots.size(); ++slot) {
        if (!crate.slots[slot]) {
            continue;
        }
        const auto &channels = crate.slots[slot]->channels;
        for (std::size_t ch = 0; ch < channels.size(); ++ch) {
            SCOPED_TRACE("slot " + std::to_string(slot) + " channel " + std::to_string(ch));
            char *names = nullptr;
            int count = -1;
            ASSERT_EQ(CAENHV_GetChParamInfo(handle, static_cast<ushort>(slot),
                                            static_cast<ushort>(ch), &names, &count),
                      0);
            const auto owned = freed(names);
            ASSERT_EQ(count, static_cast<int>(channels[ch].size()));
            EXPECT_THAT(nameFields(names, count), ElementsAreArray(namesOf(channels[ch])));
        }
    }
}

TEST_F(SimulatorTest, NamesLongerThanNineCharactersAreCutInTheListsAndFoundByTheCutName)
{
    hvsim::CrateDescription crate;
    hvsim::Board b = board("A1", "", 1);
    hvsim::Parameter longName;
    longName.name = "ABCDEFGHIJKL";
    longName.type = hvsim::typeBinary;
    longName.value = 17;
    b.parameters = {longName};
    b.channels[0] = {longName};
    crate.slots = {b};
    serve(crate);

    char *boardNames = nullptr;
    ASSERT_EQ(CAENHV_GetBdParamInfo(handle, 0, &boardNames), 0);
    const auto ownedBoard = freed(boardNames);
    EXPECT_THAT(nameFields(boardNames), ElementsAreArray({"ABCDEFGHI"}));

    char *channelNames = nullptr;
    int count = 0;
    ASSERT_EQ(CAENHV_GetChParamInfo(handle, 0, 0, &channelNames, &count), 0);
    const auto ownedChannel = freed(channelNames);
    EXPECT_THAT(nameFields(channelNames, count), ElementsAreArray({"ABCDEFGHI"}));

    std::int32_t value = 0;
    const ushort channel = 0;
    ASSERT_EQ(CAENHV_GetChParam(handle, 0, "ABCDEFGHI", 1, &channel, &value), 0);
    EXPECT_EQ(value, 17);
}

TEST_F(SimulatorTest, BuffersCountAsOutstandingUntilFreed)
{
    char *first = nullptr, *second = nullptr;
    ASSERT_EQ(CAENHV_GetBdParamInfo(handle, 0, &first), 0);
    ASSERT_EQ(CAENHV_GetBdParamInfo(handle, 1, &second), 0);
    EXPECT_EQ(hvsim::outstandingBuffers(), 2u);
    std::free(first);
    EXPECT_EQ(hvsim::outstandingBuffers(), 1u);
    std::free(second);
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

TEST_F(SimulatorTest, FailedListCallsHandOutNothing)
{
    char *names = reinterpret_cast<char *>(0x1);
    EXPECT_EQ(CAENHV_GetBdParamInfo(handle, 2, &names), hvsim::resultSlotNotPresent);
    EXPECT_EQ(names, reinterpret_cast<char *>(0x1)) << "the out-argument stays untouched";
    int count = 0;
    EXPECT_EQ(CAENHV_GetChParamInfo(handle, 0, 12, &names, &count), hvsim::resultInvalidParameter);
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

}  // namespace
