// The settings taken from the environment on first use: HVSIM_LATENCY_US and
// HVSIM_CLOCK.  This program sets both before anything uses the simulator.
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include "Environment.h"
#include "hvsim/Simulator.h"

namespace {

using std::chrono::microseconds;

const bool environmentSet = [] {
    setenv("HVSIM_LATENCY_US", "250", 1);
    setenv("HVSIM_LATENCY_PER_VALUE_US", "40", 1);
    setenv("HVSIM_CLOCK", "manual", 1);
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

}  // namespace
