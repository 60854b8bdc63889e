// Values travel at their widths and writes read back.
#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename T>
Bytes bytesOf(T value)
{
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

hvsim::Property rwProperty(const char *name, unsigned type)
{
    hvsim::Property p;
    p.name = name;
    p.type = type;
    p.mode = hvsim::modeRW;
    return p;
}

struct WidthCase {
    const char *name;
    unsigned type;
    Bytes written;   // what the caller's buffer holds; bytes past the width are noise
    double stored;
    std::size_t width;
};

void PrintTo(const WidthCase &c, std::ostream *os)
{
    *os << c.name;
}

class PropertyWidths : public SimulatorTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(PropertyWidths, WriteTakesTheTypesWidthAndReadWritesOnlyThat)
{
    const WidthCase &c = GetParam();
    hvsim::CrateDescription crate;
    crate.properties = {rwProperty("P", c.type)};
    serve(crate);

    Bytes written = c.written;
    ASSERT_EQ(CAENHV_SetSysProp(handle, "P", written.data()), 0) << error();
    EXPECT_EQ(hvsim::property("P").number, c.stored);

    std::array<std::uint8_t, 8> read;
    read.fill(0xAA);
    ASSERT_EQ(CAENHV_GetSysProp(handle, "P", read.data()), 0);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + c.width),
              Bytes(c.written.begin(), c.written.begin() + c.width));
    EXPECT_EQ(Bytes(read.begin() + c.width, read.end()), Bytes(8 - c.width, 0xAA))
        << "nothing is written past the width";
}

INSTANTIATE_TEST_SUITE_P(
    AllIntegerAndRealTypes, PropertyWidths,
    ::testing::Values(
        WidthCase{"UInt16", hvsim::propUInt16, {0x34, 0x12, 0xEE, 0xEE}, 0x1234, 2},
        WidthCase{"Int16", hvsim::propInt16, {0xFE, 0xFF, 0xEE, 0xEE}, -2, 2},
        WidthCase{"UInt32", hvsim::propUInt32, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0, 4},
        WidthCase{"Int32", hvsim::propInt32, {0xFB, 0xFF, 0xFF, 0xFF}, -5, 4},
        WidthCase{"Boolean", hvsim::propBoolean, {0xC8, 0xEE, 0xEE, 0xEE}, 200, 1},
        WidthCase{"Real", hvsim::propReal, bytesOf(1.25f), 1.25, 4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, StringPropertiesHoldAtMost4095CharactersAndANul)
{
    char name[] = "Crate seven";
    ASSERT_EQ(CAENHV_SetSysProp(handle, "Name", name), 0);
    std::vector<char> read(5000, 'x');
    ASSERT_EQ(CAENHV_GetSysProp(handle, "Name", read.data()), 0);
    EXPECT_STREQ(read.data(), "Crate seven");

    std::string huge(5000, 'h');
    ASSERT_EQ(CAENHV_SetSysProp(handle, "Name", huge.data()), 0);
    EXPECT_EQ(hvsim::property("Name").text, std::string(4095, 'h'));
    std::fill(read.begin(), read.end(), 'x');
    ASSERT_EQ(CAENHV_GetSysProp(handle, "Name", read.data()), 0);
    EXPECT_EQ(std::strlen(read.data()), 4095u);
    EXPECT_EQ(read[4096], 'x') << "at most 4096 bytes are written";
}

struct ParameterCase {
    const char *name;
    int slot;
    const char *parameter;
    Bytes written;
    double stored;
};

void PrintTo(const ParameterCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChannelValues : public SimulatorTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ChannelValues, WritesAreKeptAndReadBackAsSent)
{
    const ParameterCase &c = GetParam();
    const ushort channel = 3;
    Bytes written = c.written;
    ASSERT_EQ(CAENHV_SetChParam(handle, static_cast<ushort>(c.slot), c.parameter, 1, &channel,
                                written.data()),
              0)
        << error();
    EXPECT_EQ(hvsim::channelValue(c.slot, 3, c.parameter), c.stored);
    EXPECT_NE(hvsim::channelValue(c.slot, 4, c.parameter), c.stored) << "only channel 3 changes";

    Bytes read(4, 0);
    ASSERT_EQ(CAENHV_GetChParam(handle, static_cast<ushort>(c.slot), c.parameter, 1, &channel,
                                read.data()),
              0);
    EXPECT_EQ(read, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ChannelValues,
    ::testing::Values(ParameterCase{"NumericAsFloat", 0, "V0Set", bytesOf(1234.5f), 1234.5},
                      ParameterCase{"OnOffAsUInt32", 1, "Pw", bytesOf<std::uint32_t>(0), 0},
                      ParameterCase{"BinaryAsSignedInt32", 3, "ChToGroup",
                                    bytesOf<std::int32_t>(-3), -3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, ValueListsFollowTheCountAndTheListOrder)
{
    const ushort channels[] = {7, 0, 4};
    const float written[] = {700, 100, 400};
    ASSERT_EQ(CAENHV_SetChParam(handle, 3, "V0Set", 3, channels, const_cast<float *>(written)), 0);
    EXPECT_EQ(hvsim::channelValue(3, 7, "V0Set"), 700);
    EXPECT_EQ(hvsim::channelValue(3, 0, "V0Set"), 100);
    EXPECT_EQ(hvsim::channelValue(3, 4, "V0Set"), 400);

    const ushort reversed[] = {4, 0};
    float read[3] = {-1, -1, -1};
    ASSERT_EQ(CAENHV_GetChParam(handle, 3, "V0Set", 2, reversed, read), 0);
    EXPECT_THAT(read, ::testing::ElementsAre(400, 100, -1));
}

TEST_F(SimulatorTest, AListWithOneBadItemChangesNothing)
{
    const ushort channels[] = {1, 99};
    const float written[] = {999, 999};
    const double before = hvsim::channelValue(0, 1, "V0Set");
    EXPECT_EQ(CAENHV_SetChParam(handle, 0, "V0Set", 2, channels, const_cast<float *>(written)),
              hvsim::resultInvalidParameter);
    EXPECT_EQ(hvsim::channelValue(0, 1, "V0Set"), before);

    const float inRangeThenOut[] = {999, 9999};
    const ushort good[] = {1, 2};
    EXPECT_EQ(CAENHV_SetChParam(handle, 0, "V0Set", 2, good, const_cast<float *>(inRangeThenOut)),
              hvsim::resultOutOfRange);
    EXPECT_EQ(hvsim::channelValue(0, 1, "V0Set"), before);
}

TEST_F(SimulatorTest, BoardValuesPerSlotOfTheList)
{
    const ushort slots[] = {3, 0};
    std::uint32_t modes[] = {2, 1};
    ASSERT_EQ(CAENHV_SetBdParam(handle, 2, slots, "IlkMode", modes), 0);
    EXPECT_EQ(hvsim::boardValue(3, "IlkMode"), 2);
    EXPECT_EQ(hvsim::boardValue(0, "IlkMode"), 1);

    hvsim::setBoardValue(1, "Temp", 41.5);
    const ushort slot1 = 1;
    float temperature = 0;
    ASSERT_EQ(CAENHV_GetBdParam(handle, 1, &slot1, "Temp", &temperature), 0);
    EXPECT_EQ(temperature, 41.5f);
}

Bytes textBytes(const char *text, bool nul = true)
{
    Bytes bytes(text, text + std::strlen(text));
    if (nul) {
        bytes.push_back(0);
    }
    return bytes;
}

struct PropCase {
    const char *name;
    bool board;  // of the board in slot 0, else of its channel 1
    const char *parameter;
    const char *property;
    Bytes expected;  // exactly the bytes written
};

void PrintTo(const PropCase &c, std::ostream *os)
{
    *os << c.name;
}

class ParameterProperties : public SimulatorTest,
                            public ::testing::WithParamInterface<PropCase> {};

TEST_P(ParameterProperties, ComeAtTheirWidth)
{
    const PropCase &c = GetParam();
    Bytes read(40, 0xAA);
    const int result = c.board
                           ? CAENHV_GetBdParamProp(handle, 0, c.parameter, c.property, read.data())
                           : CAENHV_GetChParamProp(handle, 0, 1, c.parameter, c.property, read.data());
    ASSERT_EQ(result, 0) << error();
    EXPECT_EQ(Bytes(read.begin(), read.begin() + c.expected.size()), c.expected);
    EXPECT_EQ(read[c.expected.size()], 0xAA) << "one byte too many written";
}

INSTANTIATE_TEST_SUITE_P(
    DefaultCrate, ParameterProperties,
    ::testing::Values(
        PropCase{"Type", false, "V0Set", "Type", bytesOf<std::uint32_t>(hvsim::typeNumeric)},
        PropCase{"ModeOfReadOnly", false, "VMon", "Mode", bytesOf<std::uint32_t>(hvsim::modeRO)},
        PropCase{"Minval", false, "RUp", "Minval", bytesOf(1.0f)},
        PropCase{"Maxval", false, "V0Set", "Maxval", bytesOf(3500.0f)},
        PropCase{"UnitAsUInt16", false, "RUp", "Unit", bytesOf<std::uint16_t>(7)},
        PropCase{"ExpAsInt8", false, "I0Set", "Exp", bytesOf<std::int8_t>(-6)},
        PropCase{"Onstate", false, "PDwn", "Onstate", textBytes("Ramp")},
        PropCase{"Offstate", false, "POn", "Offstate", textBytes("Disabled")},
        PropCase{"BoardType", true, "BdStatus", "Type", bytesOf<std::uint32_t>(hvsim::typeBdStatus)},
        PropCase{"BoardMaxval", true, "HVMax", "Maxval", bytesOf(3500.0f)},
        PropCase{"BoardUnit", true, "Temp", "Unit", bytesOf<std::uint16_t>(4)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, StateTextsFillAtMostThirtyBytes)
{
    hvsim::CrateDescription crate;
    hvsim::Board b;
    b.model = "A1";
    hvsim::Parameter pw;
    pw.name = "Pw";
    pw.type = hvsim::typeOnOff;
    pw.on = std::string(29, 'n');
    pw.off = std::string(35, 'f');
    b.channels = {{pw}};
    crate.slots = {b};
    serve(crate);

    Bytes read(40, 0xAA);
    ASSERT_EQ(CAENHV_GetChParamProp(handle, 0, 0, "Pw", "Onstate", read.data()), 0);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 30), textBytes(pw.on.c_str()));
    std::fill(read.begin(), read.end(), 0xAA);
    ASSERT_EQ(CAENHV_GetChParamProp(handle, 0, 0, "Pw", "Offstate", read.data()), 0);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 30), Bytes(30, 'f')) << "no room for the NUL";
    EXPECT_EQ(read[30], 0xAA);
}

}  // namespace
