// Result codes and the error texts that go with them, on the default crate.
// The codes are written as numbers: they are the vendor's, whatever the
// simulator calls them.
#include <cstdint>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

using ::testing::StartsWith;

const ushort channel0 = 0, channel12 = 12;
const ushort slot0 = 0, slot2 = 2, slot9 = 9;

struct ResultCase {
    const char *name;
    std::function<int(int handle)> call;
    int result;
    const char *text;
};

void PrintTo(const ResultCase &c, std::ostream *os)
{
    *os << c.name;
}

class Results : public SimulatorTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(Results, AnswerWithTheCodeAndTheHandleKeepsItsText)
{
    // A failure before shows that every call sets the text, success included.
    float ignored = 0;
    ASSERT_NE(CAENHV_GetChParam(handle, 0, "NoSuch", 1, &channel0, &ignored), 0);

    EXPECT_EQ(GetParam().call(handle), GetParam().result);
    EXPECT_EQ(error(), GetParam().text);
    EXPECT_THAT(error(), StartsWith(hvsim::resultText(GetParam().result)))
        << "a text says first what its code means";
}

std::int32_t value32 = 0;
char text[4096];

int getChannel(int h, ushort slot, const char *name, const ushort *channel)
{
    return CAENHV_GetChParam(h, slot, name, 1, channel, &value32);
}

int setChannelFloat(int h, const char *name, float value)
{
    return CAENHV_SetChParam(h, 0, name, 1, &channel0, &value);
}

int setChannelWord(int h, const char *name, std::uint32_t value)
{
    return CAENHV_SetChParam(h, 0, name, 1, &channel0, &value);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultCrate, Results,
    ::testing::Values(
        ResultCase{"ChannelRead", [](int h) { return getChannel(h, 0, "V0Set", &channel0); },
                   0, "Command successful"},
        ResultCase{"PropertyRead", [](int h) { return CAENHV_GetSysProp(h, "Name", text); },
                   0, "Command successful"},
        ResultCase{"UnknownProperty", [](int h) { return CAENHV_GetSysProp(h, "NoSuch", text); },
                   14, "Property not found"},
        ResultCase{"UnknownPropertyInfo",
                   [](int h) {
                       unsigned mode = 0, type = 0;
                       return CAENHV_GetSysPropInfo(h, "NoSuch", &mode, &type);
                   },
                   14, "Property not found"},
        ResultCase{"ReadOnlyPropertyWrite",
                   [](int h) {
                       char release[] = "9.9";
                       return CAENHV_SetSysProp(h, "SwRelease", release);
                   },
                   18, "Not settable"},
        ResultCase{"WriteOnlyPropertyRead",
                   [](int h) { return CAENHV_GetSysProp(h, "ClearAlarm", text); },
                   17, "Not gettable"},
        ResultCase{"BoardValueOfEmptySlot",
                   [](int h) { return CAENHV_GetBdParam(h, 1, &slot2, "HVMax", &value32); },
                   7, "Slot not present"},
        ResultCase{"BoardValueBeyondTheSlots",
                   [](int h) { return CAENHV_GetBdParam(h, 1, &slot9, "HVMax", &value32); },
                   7, "Slot not present"},
        ResultCase{"BoardNamesOfEmptySlot",
                   [](int h) {
                       char *names = nullptr;
                       return CAENHV_GetBdParamInfo(h, 2, &names);
                   },
                   7, "Slot not present"},
        ResultCase{"UnknownBoardParameter",
                   [](int h) { return CAENHV_GetBdParamProp(h, 0, "NoSuch", "Type", &value32); },
                   22, "Parameter not found"},
        ResultCase{"PropertyANumericParameterDoesNotHave",
                   [](int h) { return CAENHV_GetBdParamProp(h, 0, "HVMax", "Onstate", text); },
                   14, "Property not found"},
        ResultCase{"ChannelBeyondTheBoard",
                   [](int h) { return getChannel(h, 0, "V0Set", &channel12); },
                   26, "Function parameter not valid: no channel 12 in slot 0"},
        ResultCase{"ChannelNamesBeyondTheBoard",
                   [](int h) {
                       char *names = nullptr;
                       int count = 0;
                       return CAENHV_GetChParamInfo(h, 0, 12, &names, &count);
                   },
                   26, "Function parameter not valid: no channel 12 in slot 0"},
        ResultCase{"ChannelOfEmptySlot",
                   [](int h) { return CAENHV_GetChParamProp(h, 2, 0, "V0Set", "Type", &value32); },
                   7, "Slot not present"},
        ResultCase{"UnknownChannelParameter",
                   [](int h) { return getChannel(h, 0, "NoSuch", &channel0); },
                   22, "Parameter not found"},
        ResultCase{"ReadOnlyChannelWrite", [](int h) { return setChannelFloat(h, "VMon", 5); },
                   18, "Not settable"},
        ResultCase{"NumericAboveItsMaximum",
                   [](int h) { return setChannelFloat(h, "V0Set", 3500.5f); },
                   10, "Value out of range"},
        ResultCase{"NumericBelowItsMinimum",
                   [](int h) { return setChannelFloat(h, "RUp", 0.5f); },
                   10, "Value out of range"},
        ResultCase{"OnOffNeitherZeroNorOne", [](int h) { return setChannelWord(h, "Pw", 2); },
                   10, "Value out of range"},
        ResultCase{"ReadOnlyBoardWrite",
                   [](int h) {
                       float volts = 100;
                       return CAENHV_SetBdParam(h, 1, &slot0, "HVMax", &volts);
                   },
                   18, "Not settable"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, EveryCallOnAnUnknownHandleAnswersNotPresent)
{
    int wrong = -1;
    ASSERT_NE(CAENHV_InitSystem(SY4527, LINKTYPE_TCPIP, const_cast<char *>("10.0.0.1"), "admin",
                                "wrong", &wrong),
              0);
    const std::string loginText = CAENHV_GetError(-1);
    EXPECT_EQ(loginText, "Login failed: wrong user name or password");

    const int unknown = handle + 7;
    ushort count = 0, *ushorts = nullptr;
    SerialNumber *serials = nullptr;
    char *names = nullptr, *more = nullptr;
    uchar *minors = nullptr, *majors = nullptr;
    unsigned mode = 0, type = 0;
    int parNumber = 0;
    const std::function<int()> calls[] = {
        [&] { return CAENHV_GetSysPropList(unknown, &count, &names); },
        [&] { return CAENHV_GetSysPropInfo(unknown, "Name", &mode, &type); },
        [&] { return CAENHV_GetSysProp(unknown, "Name", text); },
        [&] { return CAENHV_SetSysProp(unknown, "Name", text); },
        [&] {
            return CAENHV_GetCrateMap(unknown, &count, &ushorts, &names, &more, &serials, &minors,
                                      &majors);
        },
        [&] { return CAENHV_GetBdParamInfo(unknown, 0, &names); },
        [&] { return CAENHV_GetBdParamProp(unknown, 0, "HVMax", "Type", &type); },
        [&] { return CAENHV_GetBdParam(unknown, 1, &slot0, "HVMax", &value32); },
        [&] { return CAENHV_SetBdParam(unknown, 1, &slot0, "IlkMode", &value32); },
        [&] { return CAENHV_GetChParamInfo(unknown, 0, 0, &names, &parNumber); },
        [&] { return CAENHV_GetChParamProp(unknown, 0, 0, "V0Set", "Type", &type); },
        [&] { return CAENHV_GetChParam(unknown, 0, "V0Set", 1, &channel0, &value32); },
        [&] { return CAENHV_SetChParam(unknown, 0, "V0Set", 1, &channel0, &value32); },
        [&] { return CAENHV_DeinitSystem(unknown); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        EXPECT_EQ(calls[i](), 6) << "call " << i;
        EXPECT_EQ(CAENHV_GetError(unknown), loginText) << "call " << i;
    }
    EXPECT_EQ(error(), "Command successful") << "the logged-in handle is untouched";
}

TEST_F(SimulatorTest, ReleasedHandleIsUnknownAndNotReused)
{
    ASSERT_EQ(CAENHV_DeinitSystem(handle), 0);
    EXPECT_EQ(CAENHV_GetSysProp(handle, "Name", text), 6);
    EXPECT_EQ(CAENHV_DeinitSystem(handle), 6);
    EXPECT_NE(logIn(), handle);
}

TEST_F(SimulatorTest, ArgumentsMissingAreFunctionParametersNotValid)
{
    ushort count = 0;
    EXPECT_EQ(CAENHV_GetSysPropList(handle, &count, nullptr), 26);
    EXPECT_EQ(error(), "Function parameter not valid: missing count or list argument");
    EXPECT_EQ(CAENHV_GetChParam(handle, 0, "V0Set", 1, nullptr, &value32), 26);
    EXPECT_EQ(CAENHV_GetChParam(handle, 0, "V0Set", 1, &channel0, nullptr), 26);
    EXPECT_EQ(error(), "Function parameter not valid: missing channel or value list");
    EXPECT_EQ(CAENHV_GetSysProp(handle, nullptr, text), 14);
    EXPECT_EQ(CAENHV_GetChParamProp(handle, 0, 0, "V0Set", "Type", nullptr), 26);
}

}  // namespace
