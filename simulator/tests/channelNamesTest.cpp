// Channel names: CAENHV_GetChName and CAENHV_SetChName, their defaults, the
// field after the last name, and their refusals.
#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A list of name fields with one more than asked, as the vendor's binding
// allocates it, prefilled so that a field the library does not write shows.
struct NameFields {
    explicit NameFields(std::size_t count) : fields(count + 1)
    {
        for (auto &field : fields) {
            std::memset(field.data(), 'x', MAX_CH_NAME);
        }
    }
    char (*data())[MAX_CH_NAME] { return reinterpret_cast<char(*)[MAX_CH_NAME]>(fields.data()); }
    std::string name(std::size_t i) const
    {
        return std::string(fields[i].data(), strnlen(fields[i].data(), MAX_CH_NAME));
    }
    std::vector<std::array<char, MAX_CH_NAME>> fields;
};

std::vector<std::string> namesOf(int handle, ushort slot, const std::vector<ushort> &channels)
{
    NameFields fields(channels.size());
    const int result = CAENHV_GetChName(handle, slot, static_cast<ushort>(channels.size()),
                                        channels.data(), fields.data());
    EXPECT_EQ(result, 0) << CAENHV_GetError(handle);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        names.push_back(fields.name(i));
    }
    return names;
}

TEST(ChannelNames, DefaultNamesCountTheChannelWithTwoDigitsAtLeast)
{
    EXPECT_EQ(hvsim::defaultChannelName(0), "CHANNEL00");
    EXPECT_EQ(hvsim::defaultChannelName(7), "CHANNEL07");
    EXPECT_EQ(hvsim::defaultChannelName(47), "CHANNEL47");
    EXPECT_EQ(hvsim::defaultChannelName(123), "CHANNEL123");
}

TEST_F(SimulatorTest, GetChNameGivesEachListedChannelItsNameAndAnEmptyFieldAfterTheLast)
{
    const std::vector<ushort> channels = {11, 0, 5};
    NameFields fields(channels.size());
    ASSERT_EQ(CAENHV_GetChName(handle, 0, 3, channels.data(), fields.data()), 0) << error();
    EXPECT_EQ(fields.name(0), "CHANNEL11");
    EXPECT_EQ(fields.name(1), "CHANNEL00");
    EXPECT_EQ(fields.name(2), "CHANNEL05");
    EXPECT_EQ(fields.name(3), "") << "the library writes an empty field after the last";
    EXPECT_EQ(fields.fields[3][MAX_CH_NAME - 1], '\0') << "the whole extra field is written";
}

TEST_F(SimulatorTest, SetChNameGivesEveryListedChannelTheOneName)
{
    const std::vector<ushort> channels = {1, 3};
    ASSERT_EQ(CAENHV_SetChName(handle, 3, 2, channels.data(), "PMT_12"), 0) << error();
    EXPECT_THAT(namesOf(handle, 3, {0, 1, 2, 3}),
                ElementsAre("CHANNEL00", "PMT_12", "CHANNEL02", "PMT_12"));
    EXPECT_EQ(hvsim::channelName(3, 3), "PMT_12");
    const ushort eleven = 0;
    ASSERT_EQ(CAENHV_SetChName(handle, 3, 1, &eleven, "ABCDEFGHIJK"), 0) << error();
    EXPECT_THAT(namesOf(handle, 3, {0}), ElementsAre("ABCDEFGHIJK")) << "11 characters fit";
    EXPECT_EQ(hvsim::channelName(1, 0), "CHANNEL00") << "other boards keep theirs";
}

TEST_F(SimulatorTest, NamesComeFromTheDescriptionAndTheFixture)
{
    hvsim::CrateDescription crate = hvsim::defaultCrate();
    crate.slots[1]->names = {"HV_A", "", "HV_C"};
    serve(crate);
    EXPECT_THAT(namesOf(handle, 1, {0, 1, 2, 3}), ElementsAre("HV_A", "", "HV_C", "CHANNEL03"));

    hvsim::setChannelName(1, 5, "TWELVE_BYTES");
    NameFields fields(2);
    const ushort channels[] = {5, 6};
    ASSERT_EQ(CAENHV_GetChName(handle, 1, 2, channels, fields.data()), 0) << error();
    EXPECT_EQ(std::string(fields.fields[0].data(), MAX_CH_NAME), "TWELVE_BYTES")
        << "a name of 12 bytes fills its field without a NUL";
    EXPECT_EQ(fields.name(1), "CHANNEL06");
    EXPECT_THROW(hvsim::setChannelName(1, 5, "THIRTEEN_BYTE"), std::invalid_argument);
    EXPECT_THROW(hvsim::setChannelName(1, 24, "X"), std::runtime_error);
    EXPECT_THROW(hvsim::channelName(2, 0), std::runtime_error) << "slot 2 is empty";
}

struct RefusalCase {
    const char *what;
    std::function<int(int handle)> call;
    int result;
    const char *text;
};

TEST_F(SimulatorTest, NameCallsRefuseWhatTheCrateCannotServeAndChangeNothing)
{
    static const ushort channel0 = 0, channel12 = 12;
    NameFields fields(1);
    const RefusalCase cases[] = {
        {"an unknown handle",
         [&](int) { return CAENHV_GetChName(99, 0, 1, &channel0, fields.data()); },
         hvsim::resultNotLoggedIn, "Not yet connected by a log-in"},
        {"an empty slot",
         [&](int h) { return CAENHV_GetChName(h, 2, 1, &channel0, fields.data()); },
         hvsim::resultSlotNotPresent, "Slot not present"},
        {"a channel the board lacks",
         [&](int h) { return CAENHV_GetChName(h, 0, 1, &channel12, fields.data()); },
         hvsim::resultInvalidParameter, "no channel 12 in slot 0"},
        {"no name list", [](int h) { return CAENHV_GetChName(h, 0, 1, &channel0, nullptr); },
         hvsim::resultInvalidParameter, "missing channel or name list"},
        {"a name of 12 characters",
         [](int h) { return CAENHV_SetChName(h, 0, 1, &channel0, "ABCDEFGHIJKL"); },
         hvsim::resultOutOfRange, "at most 11 characters"},
        {"no name", [](int h) { return CAENHV_SetChName(h, 0, 1, &channel0, nullptr); },
         hvsim::resultInvalidParameter, "missing channel list or name"},
        {"a set on a channel the board lacks",
         [](int h) {
             const ushort both[] = {0, 12};
             return CAENHV_SetChName(h, 0, 2, both, "X");
         },
         hvsim::resultInvalidParameter, "no channel 12 in slot 0"},
    };
    for (const RefusalCase &c : cases) {
        EXPECT_EQ(c.call(handle), c.result) << c.what;
        EXPECT_THAT(
            std::string(CAENHV_GetError(c.result == hvsim::resultNotLoggedIn ? 99 : handle)),
            HasSubstr(c.text))
            << c.what;
    }
    EXPECT_EQ(hvsim::channelName(0, 0), "CHANNEL00") << "no refused set changed a name";
}

TEST_F(SimulatorTest, NameCallsMeetFaultsAndTheLinkLikeEveryCall)
{
    const ushort channel = 2;
    NameFields fields(1);
    hvsim::Fault fault;
    fault.call = "CAENHV_GetChName";
    fault.slot = 3;
    fault.result = hvsim::resultReadError;
    fault.error = "names unreadable";
    fault.times = 1;
    hvsim::addFault(fault);
    EXPECT_EQ(CAENHV_GetChName(handle, 3, 1, &channel, fields.data()), hvsim::resultReadError);
    EXPECT_EQ(error(), "names unreadable");
    EXPECT_EQ(CAENHV_GetChName(handle, 3, 1, &channel, fields.data()), 0) << "the fault was once";

    hvsim::setReachable(false);
    EXPECT_EQ(CAENHV_SetChName(handle, 3, 1, &channel, "LOST"), hvsim::resultTimeError);
    hvsim::setReachable(true);
    EXPECT_EQ(hvsim::channelName(3, 2), "CHANNEL02");
}

TEST_F(SimulatorTest, NameCallsAreLoggedWithTheirListAndName)
{
    hvsim::clearCalls();
    const ushort channels[] = {4, 5, 6};
    NameFields fields(3);
    CAENHV_GetChName(handle, 3, 3, channels, fields.data());
    CAENHV_SetChName(handle, 3, 2, channels + 1, "PMT_12");
    EXPECT_THAT(hvsim::callStrings(),
                ElementsAre(R"(CAENHV_GetChName(h=0, slot=3, ch=4, n=3))",
                            R"(CAENHV_SetChName(h=0, slot=3, ch=5, n=2, value="PMT_12"))"));
    EXPECT_THAT(hvsim::calls().back().channels, ElementsAre(5, 6));
}

}  // namespace
