// The settings taken from the environment on first use: HVSIM_LATENCY_US,
// HVSIM_LATENCY_PER_VALUE_US, HVSIM_CLOCK, HVSIM_NOISE, HVSIM_NOISE_SEED,
// HVSIM_EVENT_PERIOD_MS and HVSIM_EVENT_KEEPALIVE_S.
// This program sets them before anything uses the simulator.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "CAENHVWrapper.h"
#include "Environment.h"
#include "hvsim/Simulator.h"

namespace {

using std::chrono::microseconds;

const bool environmentSet = [] {
    setenv("HVSIM_LATENCY_US", "250", 1);
    setenv("HVSIM_LATENCY_PER_VALUE_US", "40", 1);
    setenv("HVSIM_CLOCK", "manual", 1);
    setenv("HVSIM_NOISE", "0.002", 1);
    setenv("HVSIM_NOISE_SEED", "99", 1);
    setenv("HVSIM_EVENT_PERIOD_MS", "40", 1);
    setenv("HVSIM_EVENT_KEEPALIVE_S", "2.5", 1);
    return true;
}();

TEST(Environment, LatencyAndClockApplyFromTheFirstUseAndAfterReset)
{
    ASSERT_TRUE(environmentSet);
    EXPECT_EQ(hvsim::latency(), microseconds(250));
    EXPECT_EQ(hvsim::latencyPerValue(), microseconds(40));
    EXPECT_TRUE(hvsim::usingManualClock());

    hvsim::setLatency(microseconds(0));
    hvsim::setLatencyPerValue(microseconds(0));
    hvsim::useRealClock();
    EXPECT_EQ(hvsim::latency(), microseconds(0));
    EXPECT_FALSE(hvsim::usingManualClock());
    hvsim::reset();
    EXPECT_EQ(hvsim::latency(), microseconds(250));
    EXPECT_EQ(hvsim::latencyPerValue(), microseconds(40));
    EXPECT_TRUE(hvsim::usingManualClock());
    hvsim::setLatency(microseconds(0));
    hvsim::setLatencyPerValue(microseconds(0));
}

// Twenty reads of VMon of slot 0 channel 0 of the default crate (500 V, 0 to
// 3500 V), each checked to be within HVSIM_NOISE of it.
std::vector<float> vMonReadings()
{
    int handle = -1;
    EXPECT_EQ(CAENHV_InitSystem(SY4527, LINKTYPE_TCPIP, const_cast<char *>("10.0.0.1"), "admin",
                                "admin", &handle),
              0);
    std::vector<float> readings;
    const ushort channel[] = {0};
    for (int i = 0; i < 20; ++i) {
        float value = -1;
        EXPECT_EQ(CAENHV_GetChParam(handle, 0, "VMon", 1, channel, &value), 0);
        EXPECT_LE(std::abs(value - 500), 0.002 * 3500 * (1 + 1e-6)) << value;
        readings.push_back(value);
    }
    EXPECT_EQ(CAENHV_DeinitSystem(handle), 0);
    return readings;
}

TEST(Environment, NoiseAndItsSeedApplyFromTheFirstUseAndAfterReset)
{
    ASSERT_TRUE(environmentSet);
    hvsim::setLatency(microseconds(0));
    hvsim::setLatencyPerValue(microseconds(0));
    EXPECT_EQ(hvsim::noise(), 0.002);
    EXPECT_EQ(hvsim::noiseSeed(), 99u);
    const std::vector<float> first = vMonReadings();
    EXPECT_NE(first.front(), first.back()) << "noisy readings";
    EXPECT_EQ(hvsim::channelValue(0, 0, "VMon"), 500) << "the true value is exact";

    hvsim::setNoise(0);
    hvsim::setNoiseSeed(std::nullopt);
    hvsim::reset();
    EXPECT_EQ(hvsim::noise(), 0.002);
    EXPECT_EQ(hvsim::noiseSeed(), 99u);
    hvsim::setLatency(microseconds(0));
    hvsim::setLatencyPerValue(microseconds(0));
    EXPECT_EQ(vMonReadings(), first) << "HVSIM_NOISE_SEED makes the readings repeatable";
}

TEST(Environment, EventTimingAppliesFromTheFirstUseAndAfterReset)
{
    ASSERT_TRUE(environmentSet);
    using std::chrono::milliseconds;
    EXPECT_EQ(hvsim::eventPeriod(), milliseconds(40));
    EXPECT_EQ(hvsim::eventKeepAlive(), milliseconds(2500));
    hvsim::setEventPeriod(milliseconds(7));
    hvsim::setEventKeepAlive(milliseconds(9));
    EXPECT_EQ(hvsim::eventPeriod(), milliseconds(7));
    EXPECT_EQ(hvsim::eventKeepAlive(), milliseconds(9));
    EXPECT_THROW(hvsim::setEventPeriod(milliseconds(0)), std::invalid_argument);
    EXPECT_THROW(hvsim::setEventKeepAlive(milliseconds(3600001)), std::invalid_argument);
    EXPECT_EQ(hvsim::eventPeriod(), milliseconds(7)) << "a refused value changes nothing";
    hvsim::reset();
    EXPECT_EQ(hvsim::eventPeriod(), milliseconds(40));
    EXPECT_EQ(hvsim::eventKeepAlive(), milliseconds(2500));
    hvsim::setLatency(microseconds(0));
    hvsim::setLatencyPerValue(microseconds(0));
}

TEST(Environment, EventPeriodIsWholeMillisecondsAndKeepAliveSeconds)
{
    using std::chrono::milliseconds;
    using Parsed = std::optional<milliseconds>;
    std::string problem;
    const std::pair<const char *, Parsed> periods[] = {
        {nullptr, milliseconds(100)}, {"", milliseconds(100)},   {"1", milliseconds(1)},
        {"250", milliseconds(250)},   {"3600000", milliseconds(3600000)},
        {"0", std::nullopt},          {"3600001", std::nullopt}, {"-5", std::nullopt},
        {"+5", std::nullopt},         {"1.5", std::nullopt},     {"100ms", std::nullopt},
        {" 5", std::nullopt}};
    for (const auto &[text, expected] : periods) {
        const std::string shown = text == nullptr ? "unset" : text;
        EXPECT_EQ(hvsim::detail::parseEventPeriod(text, problem), expected) << shown;
        if (!expected) {
            EXPECT_EQ(problem, "\"" + shown +
                                   "\" is not a whole number of milliseconds from 1 to 3600000");
        }
    }
    const std::pair<const char *, Parsed> keepAlives[] = {
        {nullptr, milliseconds(5000)}, {"", milliseconds(5000)},  {"5", milliseconds(5000)},
        {"0.25", milliseconds(250)},   {"0.001", milliseconds(1)}, {"3600", milliseconds(3600000)},
        {"0", std::nullopt},           {"0.0004", std::nullopt},  {"3601", std::nullopt},
        {"-1", std::nullopt},          {"5s", std::nullopt},      {"nan", std::nullopt},
        {"inf", std::nullopt}};
    for (const auto &[text, expected] : keepAlives) {
        const std::string shown = text == nullptr ? "unset" : text;
        EXPECT_EQ(hvsim::detail::parseKeepAlive(text, problem), expected) << shown;
        if (!expected) {
            EXPECT_EQ(problem, "\"" + shown + "\" is not a number of seconds from 0.001 to 3600");
        }
    }
}

struct LatencyCase {
    const char *text;  // null: unset
    std::optional<long long> microseconds;
    const char *problem;
};

void PrintTo(const LatencyCase &c, std::ostream *os)
{
    *os << (c.text == nullptr ? "unset" : "\"" + std::string(c.text) + "\"");
}

class LatencyTexts : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(LatencyTexts, AreWholeMicrosecondsUpToAnHour)
{
    const LatencyCase &c = GetParam();
    std::string problem;
    const auto latency = hvsim::detail::parseLatency(c.text, problem);
    if (c.microseconds) {
        ASSERT_TRUE(latency) << problem;
        EXPECT_EQ(latency->count(), *c.microseconds);
    } else {
        EXPECT_FALSE(latency);
        EXPECT_EQ(problem, c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LatencyTexts,
    ::testing::Values(
        LatencyCase{nullptr, 0, ""}, LatencyCase{"", 0, ""}, LatencyCase{"0", 0, ""},
        LatencyCase{"100", 100, ""}, LatencyCase{"3600000000", 3600000000LL, ""},
        LatencyCase{"3600000001", std::nullopt, "\"3600000001\" is more than an hour"},
        LatencyCase{"99999999999999999999", std::nullopt,
                    "\"99999999999999999999\" is more than an hour"},
        LatencyCase{"-5", std::nullopt, "\"-5\" is not a whole number of microseconds"},
        LatencyCase{"+5", std::nullopt, "\"+5\" is not a whole number of microseconds"},
        LatencyCase{" 5", std::nullopt, "\" 5\" is not a whole number of microseconds"},
        LatencyCase{"12us", std::nullopt, "\"12us\" is not a whole number of microseconds"},
        LatencyCase{"1.5", std::nullopt, "\"1.5\" is not a whole number of microseconds"},
        LatencyCase{"fast", std::nullopt, "\"fast\" is not a whole number of microseconds"}));

TEST(Environment, ClockIsManualOrReal)
{
    std::string problem;
    EXPECT_EQ(hvsim::detail::parseClock(nullptr, problem), false);
    EXPECT_EQ(hvsim::detail::parseClock("", problem), false);
    EXPECT_EQ(hvsim::detail::parseClock("real", problem), false);
    EXPECT_EQ(hvsim::detail::parseClock("manual", problem), true);
    for (const char *bad : {"Manual", "manual ", "steady"}) {
        EXPECT_EQ(hvsim::detail::parseClock(bad, problem), std::nullopt) << bad;
        EXPECT_EQ(problem, "\"" + std::string(bad) + "\" is neither \"manual\" nor \"real\"");
    }
}

struct NoiseCase {
    const char *text;  // null: unset
    std::optional<double> amplitude;
    const char *problem;
};

void PrintTo(const NoiseCase &c, std::ostream *os)
{
    *os << (c.text == nullptr ? "unset" : "\"" + std::string(c.text) + "\"");
}

class NoiseTexts : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseTexts, AreDecimalFractionsFrom0To1)
{
    const NoiseCase &c = GetParam();
    std::string problem;
    const auto amplitude = hvsim::detail::parseNoise(c.text, problem);
    if (c.amplitude) {
        ASSERT_TRUE(amplitude) << problem;
        EXPECT_EQ(*amplitude, *c.amplitude);
    } else {
        EXPECT_FALSE(amplitude);
        EXPECT_EQ(problem, c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoiseTexts,
    ::testing::Values(
        NoiseCase{nullptr, 0.0, ""}, NoiseCase{"", 0.0, ""}, NoiseCase{"0", 0.0, ""},
        NoiseCase{"0.0005", 0.0005, ""}, NoiseCase{"5e-4", 0.0005, ""},
        NoiseCase{".25", 0.25, ""}, NoiseCase{"1", 1.0, ""},
        NoiseCase{"1.5", std::nullopt, "\"1.5\" is out of range (0 to 1, a fraction of the range)"},
        NoiseCase{"-0.001", std::nullopt,
                  "\"-0.001\" is out of range (0 to 1, a fraction of the range)"},
        NoiseCase{"5%", std::nullopt, "\"5%\" is not a number"},
        NoiseCase{"0,5", std::nullopt, "\"0,5\" is not a number"},
        NoiseCase{" 0.1", std::nullopt, "\" 0.1\" is not a number"},
        NoiseCase{"+0.1", std::nullopt, "\"+0.1\" is not a number"},
        NoiseCase{"0x0.1p0", std::nullopt, "\"0x0.1p0\" is not a number"},
        NoiseCase{"nan", std::nullopt, "\"nan\" is not a number"},
        NoiseCase{"inf", std::nullopt, "\"inf\" is not a number"},
        NoiseCase{"loud", std::nullopt, "\"loud\" is not a number"}));

TEST(Environment, NoiseSeedIsAWholeNumberOf64Bits)
{
    using Parsed = std::optional<hvsim::detail::NoiseSeed>;  // nullopt: cannot be used
    const Parsed none{hvsim::detail::NoiseSeed{}};
    std::string problem;
    EXPECT_EQ(hvsim::detail::parseNoiseSeed(nullptr, problem), none) << "unset: no seed";
    EXPECT_EQ(hvsim::detail::parseNoiseSeed("", problem), none);
    EXPECT_EQ(hvsim::detail::parseNoiseSeed("0", problem), Parsed{0});
    EXPECT_EQ(hvsim::detail::parseNoiseSeed("42", problem), Parsed{42});
    EXPECT_EQ(hvsim::detail::parseNoiseSeed("18446744073709551615", problem), Parsed{UINT64_MAX});
    for (const char *bad :
         {"-3", "+3", " 3", "3 ", "1.5", "0x10", "seed", "18446744073709551616"}) {
        EXPECT_EQ(hvsim::detail::parseNoiseSeed(bad, problem), std::nullopt) << bad;
        EXPECT_EQ(problem, "\"" + std::string(bad) +
                               "\" is not a whole number from 0 to 18446744073709551615");
    }
}

}  // namespace
