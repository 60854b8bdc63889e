// Measurement noise: reads of read-only numeric parameters carry a new draw
// each, within the amplitude around the true value; everything else, and the
// live model behind the readings, stays exact.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

constexpr unsigned on = 1, rampingUp = 2, rampingDown = 4, overCurrent = 8, tripped = 512;

hvsim::Parameter numeric(const char *name, unsigned mode, double value, float min, float max,
                         std::int8_t exp = 0)
{
    hvsim::Parameter p = hvsim::build::numeric(name, mode, value, min, max, 0, exp);
    return p;
}

// Slot 0, two channels standing still (the crate is not live), and every
// kind of parameter on the board and its channels.
hvsim::CrateDescription quietCrate()
{
    hvsim::Board board;
    board.model = "A1";
    board.parameters = {
        hvsim::build::ofType("BdStatus", hvsim::typeBdStatus, hvsim::modeRO, 4),
        numeric("HVMax", hvsim::modeRO, 2800, 0, 3000),
        numeric("Temp", hvsim::modeRO, 31, -20, 100),
        numeric("Setting", hvsim::modeRW, 12, 0, 100),
    };
    for (int ch = 0; ch < 2; ++ch) {
        board.channels.push_back({
            numeric("V0Set", hvsim::modeRW, 250 + ch, 0, 3000),
            numeric("VMon", hvsim::modeRO, 250 + ch, 0, 3000),
            numeric("IMon", hvsim::modeRO, 12.5 + ch, 0, 300, -6),
            numeric("Count", hvsim::modeRO, 7, 0, 0),  // no range: no noise
            hvsim::build::ofType("Status", hvsim::typeChStatus, hvsim::modeRO, on),
            hvsim::build::onOff("Pw", hvsim::modeRW, 1),
            hvsim::build::ofType("Grp", hvsim::typeBinary, hvsim::modeRW, -3),
        });
    }
    hvsim::CrateDescription crate;
    crate.slots = {board, board};  // slot 1: the same board, for list reads over slots
    return crate;
}

// The noise the tests switch on: 1 % of the range.
constexpr double amplitude = 0.01;

// On a seed of its own, so that every run draws the same: the checks hold
// for any draws, and none can then fail by chance.
class NoiseTest : public SimulatorTest {
protected:
    void SetUp() override
    {
        hvsim::setNoiseSeed(1);
        serve(quietCrate());
    }

    void TearDown() override
    {
        hvsim::setNoise(0);
        hvsim::setNoiseSeed(std::nullopt);
        SimulatorTest::TearDown();
    }

    // One value of a channel (channel >= 0) or of the board in slot 0, as
    // the wrapper hands it out at the parameter's width.
    double read(const char *name, int channel = 0, int slot = 0)
    {
        const ushort list[] = {static_cast<ushort>(channel >= 0 ? channel : slot)};
        std::uint32_t bytes = 0xDEADBEEF;
        const auto s = static_cast<ushort>(slot);
        const int result = channel >= 0 ? CAENHV_GetChParam(handle, s, name, 1, list, &bytes)
                                        : CAENHV_GetBdParam(handle, 1, list, name, &bytes);
        EXPECT_EQ(result, 0) << name << ": " << error();
        return valueOf(name, channel, slot, bytes);
    }

    double trueValue(const char *name, int channel = 0, int slot = 0)
    {
        return channel >= 0 ? hvsim::channelValue(slot, channel, name)
                            : hvsim::boardValue(slot, name);
    }

    // The bytes read as the parameter's type.
    static double valueOf(const char *name, int channel, int slot, std::uint32_t bytes)
    {
        const hvsim::CrateDescription crate = hvsim::crate();
        const hvsim::Board &board = *crate.slots.at(slot);
        const auto &parameters = channel >= 0 ? board.channels.at(channel) : board.parameters;
        const auto found = std::find_if(parameters.begin(), parameters.end(),
                                        [&](const hvsim::Parameter &p) { return p.name == name; });
        EXPECT_NE(found, parameters.end()) << name;
        if (found->type == hvsim::typeNumeric) {
            float value;
            std::memcpy(&value, &bytes, sizeof value);
            return value;
        }
        if (found->type == hvsim::typeBinary) {
            return static_cast<std::int32_t>(bytes);
        }
        return bytes;
    }
};

// A reading is a float: within the amplitude of the true value, give or
// take the float's rounding.
::testing::AssertionResult within(double reading, double value, double span)
{
    const double allowed = span + std::abs(value) * 1e-6;
    if (std::abs(reading - value) <= allowed) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << reading << " is " << reading - value << " from " << value << ", beyond +-"
           << allowed;
}

TEST_F(SimulatorTest, ReadingsAreExactUnlessNoiseIsAskedFor)
{
    EXPECT_EQ(hvsim::noise(), 0) << "HVSIM_NOISE is not set for these tests";
    EXPECT_FALSE(hvsim::noiseSeed());
    const ushort channels[] = {0, 1, 3};
    const ushort slots[] = {0, 1, 3};
    for (int read = 0; read < 20; ++read) {
        float vMon[3], temp[3];
        ASSERT_EQ(CAENHV_GetChParam(handle, 0, "VMon", 3, channels, vMon), 0) << error();
        ASSERT_EQ(CAENHV_GetBdParam(handle, 3, slots, "Temp", temp), 0) << error();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(vMon[i], static_cast<float>(hvsim::channelValue(0, channels[i], "VMon")));
            EXPECT_EQ(temp[i], static_cast<float>(hvsim::boardValue(slots[i], "Temp")));
        }
    }
}

TEST_F(NoiseTest, TheAmplitudeIsAFractionFrom0To1)
{
    hvsim::setNoise(0.0005);
    EXPECT_EQ(hvsim::noise(), 0.0005);
    hvsim::setNoise(1);
    EXPECT_EQ(hvsim::noise(), 1);
    for (double bad : {-0.001, 1.001, double(NAN), double(INFINITY)}) {
        EXPECT_THROW(hvsim::setNoise(bad), std::invalid_argument) << bad;
    }
    EXPECT_EQ(hvsim::noise(), 1);
    hvsim::setNoiseSeed(12);
    EXPECT_EQ(hvsim::noiseSeed(), 12u);
    serve(quietCrate());
    EXPECT_EQ(hvsim::noise(), 1) << "serving crates keeps the noise, as it keeps the latency";
    EXPECT_EQ(hvsim::noiseSeed(), 12u);
}

struct ReadCase {
    const char *name;  // the test's name
    const char *parameter;
    int channel;  // -1: the board's parameter
    double span;  // the widest excursion; 0: always the exact value
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadsWithNoise : public NoiseTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadsWithNoise, DrawAnewEachReadWithinTheAmplitudeOfTheRangeOrStayExact)
{
    const ReadCase &c = GetParam();
    hvsim::setNoise(amplitude);
    hvsim::setNoiseSeed(5);
    const double value = trueValue(c.parameter, c.channel);
    std::set<double> readings;
    int above = 0, below = 0;
    for (int i = 0; i < 200; ++i) {
        const double reading = read(c.parameter, c.channel);
        readings.insert(reading);
        above += reading > value ? 1 : 0;
        below += reading < value ? 1 : 0;
        if (c.span == 0) {
            ASSERT_EQ(reading, value) << "read " << i;
        } else {
            ASSERT_TRUE(within(reading, value, c.span)) << "read " << i;
        }
    }
    EXPECT_EQ(trueValue(c.parameter, c.channel), value) << "reads leave the true value alone";
    if (c.span > 0) {
        EXPECT_GE(readings.size(), 190u) << "a new draw each read";
        EXPECT_GT(above, 60) << "uniform on both sides of the true value";
        EXPECT_GT(below, 60);
        EXPECT_GT(*readings.rbegin() - *readings.begin(), c.span) << "spread over the amplitude";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadsWithNoise,
    ::testing::Values(
        ReadCase{"ChannelVMon", "VMon", 0, amplitude * 3000},
        ReadCase{"ChannelIMon", "IMon", 1, amplitude * 300},
        ReadCase{"BoardTemp", "Temp", -1, amplitude * 120},
        ReadCase{"BoardHVMax", "HVMax", -1, amplitude * 3000},
        ReadCase{"ChannelSetpoint", "V0Set", 0, 0},
        ReadCase{"ChannelStatus", "Status", 0, 0},
        ReadCase{"ChannelPw", "Pw", 1, 0},
        ReadCase{"ChannelBinary", "Grp", 0, 0},
        ReadCase{"ChannelReadOnlyWithoutRange", "Count", 0, 0},
        ReadCase{"BoardStatus", "BdStatus", -1, 0},
        ReadCase{"BoardSetting", "Setting", -1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NoiseTest, ListReadsDrawForEveryChannelAndSlot)
{
    hvsim::setNoise(amplitude);
    const ushort channels[] = {1, 0, 1};
    const ushort slots[] = {0, 1};
    float last[3] = {}, lastTemp[2] = {};
    for (int i = 0; i < 50; ++i) {
        float vMon[3], v0Set[3], temp[2];
        std::uint32_t status[3];
        ASSERT_EQ(CAENHV_GetChParam(handle, 0, "VMon", 3, channels, vMon), 0) << error();
        ASSERT_EQ(CAENHV_GetChParam(handle, 0, "V0Set", 3, channels, v0Set), 0) << error();
        ASSERT_EQ(CAENHV_GetChParam(handle, 0, "Status", 3, channels, status), 0) << error();
        ASSERT_EQ(CAENHV_GetBdParam(handle, 2, slots, "Temp", temp), 0) << error();
        for (int k = 0; k < 3; ++k) {
            const double value = 250 + channels[k];
            EXPECT_TRUE(within(vMon[k], value, amplitude * 3000)) << k;
            EXPECT_NE(vMon[k], last[k]) << "read " << i << ", element " << k;
            EXPECT_EQ(v0Set[k], value);
            EXPECT_EQ(status[k], on);
            last[k] = vMon[k];
        }
        EXPECT_NE(vMon[0], vMon[2]) << "the same channel twice in a list: a draw each";
        for (int k = 0; k < 2; ++k) {
            EXPECT_TRUE(within(temp[k], 31, amplitude * 120)) << k;
            EXPECT_NE(temp[k], lastTemp[k]) << "read " << i << ", slot " << slots[k];
            lastTemp[k] = temp[k];
        }
    }
}

TEST_F(NoiseTest, WritesAndFixtureValuesStayExactAndReadingsFollowThem)
{
    hvsim::setNoise(amplitude);
    float set = 1234.5f;
    const ushort channel[] = {0};
    ASSERT_EQ(CAENHV_SetChParam(handle, 0, "V0Set", 1, channel, &set), 0) << error();
    EXPECT_EQ(read("V0Set"), 1234.5) << "a setpoint reads back as written";
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), 1234.5);

    hvsim::setChannelValue(0, 0, "VMon", 1000);
    hvsim::setBoardValue(0, "Temp", 45);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(within(read("VMon"), 1000, amplitude * 3000));
        EXPECT_TRUE(within(read("Temp", -1), 45, amplitude * 120));
    }
    EXPECT_EQ(hvsim::channelValue(0, 0, "VMon"), 1000) << "the fixture sees the true value";
    EXPECT_EQ(hvsim::boardValue(0, "Temp"), 45);
    EXPECT_EQ(hvsim::crate().slots[0]->channels[0][1].value, 1000);
}

TEST_F(NoiseTest, RefusedReadsAndFaultsDrawNothing)
{
    hvsim::setNoise(amplitude);
    hvsim::setNoiseSeed(3);
    const double first = read("VMon");
    hvsim::setNoiseSeed(3);
    const ushort missing[] = {0, 9};
    float values[2];
    EXPECT_EQ(CAENHV_GetChParam(handle, 0, "VMon", 2, missing, values),
              hvsim::resultInvalidParameter);
    hvsim::Fault fault;
    fault.call = "CAENHV_GetChParam";
    fault.times = 1;
    hvsim::addFault(fault);
    EXPECT_EQ(CAENHV_GetChParam(handle, 0, "VMon", 1, missing, values), hvsim::resultSysError);
    EXPECT_EQ(read("VMon"), first) << "the refused reads took no draw";
}

// The noise of a read: true value + amplitude * range * (2u - 1), u the top
// 53 bits of the seed's std::mt19937_64 sequence over 2^53, one draw per
// noisy value in the order of the reads.
TEST_F(NoiseTest, ReadingsAreUniformDrawsOfTheSeedsSequence)
{
    hvsim::setNoise(amplitude);
    hvsim::setNoiseSeed(2024);
    std::mt19937_64 draws(2024);
    auto expected = [&](double value, double span) {
        const double u = static_cast<double>(draws() >> 11) / 9007199254740992.0;
        return static_cast<float>(value + span * (2 * u - 1));
    };
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(read("VMon", 1), expected(251, amplitude * 3000)) << i;
        EXPECT_EQ(read("Pw", 1), 1) << "a quiet value draws nothing";
        EXPECT_EQ(read("Temp", -1), expected(31, amplitude * 120)) << i;
    }
}

TEST_F(NoiseTest, TheSameSeedGivesTheSameReadings)
{
    hvsim::setNoise(amplitude);
    auto readings = [&] {
        std::vector<double> taken;
        for (int i = 0; i < 10; ++i) {
            taken.push_back(read("VMon", i % 2));
            taken.push_back(read("IMon", 0));
            taken.push_back(read("HVMax", -1));
        }
        return taken;
    };
    hvsim::setNoiseSeed(42);
    const std::vector<double> first = readings();
    hvsim::setNoiseSeed(42);
    EXPECT_EQ(readings(), first) << "setting the seed starts its sequence again";
    serve(quietCrate());
    EXPECT_EQ(readings(), first) << "serving crates starts it again too";
    hvsim::setNoiseSeed(43);
    EXPECT_NE(readings(), first) << "another seed, other readings";

    hvsim::setNoiseSeed(std::nullopt);
    EXPECT_FALSE(hvsim::noiseSeed());
    const std::vector<double> random = readings();
    serve(quietCrate());
    EXPECT_NE(readings(), random) << "without a seed each start is a random one";
}

TEST_F(NoiseTest, AParametersOwnAmplitudeFromTheCrateFileWins)
{
    serve(hvsim::parseCrate(R"({"slots": [{"model": "A1",
        "parameters": [
            {"name": "Temp", "type": "numeric", "mode": "RO", "value": 31, "min": -20, "max": 100,
             "noise": 0.05}],
        "channels": 1, "channelParameters": [
            {"name": "VMon", "type": "numeric", "mode": "RO", "value": 250, "max": 3000,
             "noise": 0.001},
            {"name": "IMon", "type": "numeric", "mode": "RO", "value": 12.5, "max": 300},
            {"name": "Quiet", "type": "numeric", "mode": "RO", "value": 5, "max": 10, "noise": 0}
        ]}]})"));
    std::set<double> vMon, temp;
    for (int i = 0; i < 50; ++i) {
        vMon.insert(read("VMon"));
        temp.insert(read("Temp", -1));
        EXPECT_EQ(read("IMon"), 12.5) << "no amplitude of its own, and none for the crate";
    }
    EXPECT_GE(vMon.size(), 45u);
    EXPECT_GE(temp.size(), 45u);
    EXPECT_TRUE(within(*vMon.begin(), 250, 0.001 * 3000) &&
                within(*vMon.rbegin(), 250, 0.001 * 3000));
    EXPECT_TRUE(within(*temp.begin(), 31, 0.05 * 120) && within(*temp.rbegin(), 31, 0.05 * 120));
    EXPECT_GT(*temp.rbegin() - *temp.begin(), 0.001 * 3000) << "Temp's amplitude, not VMon's";

    hvsim::setNoise(amplitude);
    std::set<double> iMon;
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(within(read("VMon"), 250, 0.001 * 3000))
            << "its own amplitude, not the crate's";
        iMon.insert(read("IMon"));
        EXPECT_EQ(read("Quiet"), 5) << "\"noise\": 0 keeps it exact";
    }
    EXPECT_GE(iMon.size(), 45u);
    EXPECT_TRUE(within(*iMon.begin(), 12.5, amplitude * 300) &&
                within(*iMon.rbegin(), 12.5, amplitude * 300));
}

// The live model works on the true values: readings above the current limit
// trip nothing, and a true over-current trips as without noise.
class NoisyLiveTest : public NoiseTest {
protected:
    void SetUp() override
    {
        hvsim::useManualClock();
        hvsim::setNoiseSeed(1);
        SimulatorTest::SetUp();
    }

    void TearDown() override
    {
        hvsim::useRealClock();
        NoiseTest::TearDown();
    }

    void at(double seconds)
    {
        ASSERT_GE(seconds, now);
        hvsim::advanceClock(seconds - now);
        now = seconds;
    }

    template <typename T>
    void write(const char *name, T value, int slot = 0, int channel = 0)
    {
        const ushort list[] = {static_cast<ushort>(channel)};
        ASSERT_EQ(CAENHV_SetChParam(handle, static_cast<ushort>(slot), name, 1, list, &value), 0)
            << name << ": " << error();
    }

    double now = 0;
};

// On at 100 V over 1 MOhm: IMon is 100 uA, exactly its limit I0Set, which is
// not over-current; Trip 0 trips at once.
hvsim::CrateDescription atTheLimit()
{
    hvsim::Board board;
    board.model = "A1";
    board.channels = {{
        numeric("V0Set", hvsim::modeRW, 100, 0, 3000),
        numeric("I0Set", hvsim::modeRW, 100, 0, 1000, -6),
        numeric("Trip", hvsim::modeRW, 0, 0, 1000),
        numeric("VMon", hvsim::modeRO, 100, 0, 3000),
        numeric("IMon", hvsim::modeRO, 100, 0, 1000, -6),
        hvsim::build::ofType("Status", hvsim::typeChStatus, hvsim::modeRO, on),
        hvsim::build::onOff("Pw", hvsim::modeRW, 1),
    }};
    board.loads = {1e6};
    hvsim::CrateDescription crate;
    crate.slots = {board};
    crate.live = true;
    return crate;
}

TEST_F(NoisyLiveTest, TripsAndStatusBitsFollowTheTrueValues)
{
    serve(atTheLimit());
    hvsim::setNoise(amplitude);
    int aboveTheLimit = 0;
    for (int i = 0; i < 200; ++i) {
        at(now + 0.05);
        const double iMon = read("IMon");
        EXPECT_TRUE(within(iMon, 100, amplitude * 1000));
        aboveTheLimit += iMon > 100 ? 1 : 0;
        ASSERT_EQ(read("Status"), on) << "no over-current for a reading above I0Set, read " << i;
        ASSERT_EQ(read("Pw"), 1);
    }
    EXPECT_GT(aboveTheLimit, 50) << "readings were above the limit";
    EXPECT_EQ(hvsim::channelValue(0, 0, "IMon"), 100);

    write("I0Set", 99.0f);  // now truly over the limit: it trips at once
    EXPECT_EQ(read("Pw"), 0);
    EXPECT_EQ(read("Status"), tripped);
    EXPECT_EQ(hvsim::channelValue(0, 0, "VMon"), 0) << "no ramp rate: down at once";
    // An output at 0 reads around 0, below it at times, as a real crate's
    // does: the noise is not clipped at Minval.
    std::set<double> vMon;
    for (int i = 0; i < 100; ++i) {
        vMon.insert(read("VMon"));
    }
    EXPECT_TRUE(within(*vMon.begin(), 0, amplitude * 3000));
    EXPECT_TRUE(within(*vMon.rbegin(), 0, amplitude * 3000));
    EXPECT_LT(*vMon.begin(), 0);
    EXPECT_GT(*vMon.rbegin(), 0);
}

// The default crate's bad cable (slot 1 channel 2, see live_model_test.cpp)
// ramps and trips at the same moments as without noise, with noise on top of
// its readings.
TEST_F(NoisyLiveTest, TheBadCableRampsAndTripsAsWithoutNoise)
{
    serve(hvsim::defaultCrate());
    hvsim::setNoise(0.001);
    const double vSpan = 0.001 * 3000, iSpan = 0.001 * 200;
    write("Pw", std::uint32_t{1}, 1, 2);
    at(5);
    EXPECT_TRUE(within(read("VMon", 2, 1), 100, vSpan));
    EXPECT_FLOAT_EQ(hvsim::channelValue(1, 2, "VMon"), 100);
    EXPECT_EQ(read("Status", 2, 1), on | rampingUp);
    at(9);
    EXPECT_TRUE(within(read("IMon", 2, 1), 180, iSpan));
    EXPECT_FLOAT_EQ(hvsim::channelValue(1, 2, "IMon"), 180);
    EXPECT_EQ(read("Status", 2, 1), on | rampingUp | overCurrent);
    at(9.8);
    EXPECT_TRUE(within(read("VMon", 2, 1), 194 - 3, vSpan));
    EXPECT_FLOAT_EQ(hvsim::channelValue(1, 2, "VMon"), 194 - 3);
    EXPECT_EQ(read("Status", 2, 1), on | rampingDown | overCurrent | tripped);
    EXPECT_EQ(read("Pw", 2, 1), 0);
}

}  // namespace
