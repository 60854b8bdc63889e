/*
 * Turns three environment variables into one Environment that stays fixed for the life of the
 * process. The first call of environment() runs readEnvironment(), which passes each variable to a
 * parser; a parser answers with a value, or with nullopt and a reason in `problem`. A refused
 * value costs one line on standard error and leaves that setting at its default, without affecting
 * the others.
 */
#include "Environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace hvsim::detail {
namespace {

// An hour: far beyond any network, and far from overflowing a sleep.
constexpr long long maxLatencyMicroseconds = 3600LL * 1000 * 1000;

Environment readEnvironment()
{
    Environment settings;
    std::string problem;
    if (const auto latency = parseLatency(std::getenv("HVSIM_LATENCY_US"), problem)) {
        settings.latency = *latency;
    } else {
        std::cerr << "hvsim: HVSIM_LATENCY_US: " << problem << "; no latency" << std::endl;
    }
    if (const auto perValue = parseLatency(std::getenv("HVSIM_LATENCY_PER_VALUE_US"), problem)) {
        settings.latencyPerValue = *perValue;
    } else {
        std::cerr << "hvsim: HVSIM_LATENCY_PER_VALUE_US: " << problem << "; no latency per value"
                  << std::endl;
    }
    // The test asks whether there is an answer, not what it is: "real" gives an optional holding
    // false, which still takes this branch.
    if (const auto manual = parseClock(std::getenv("HVSIM_CLOCK"), problem)) {
        settings.manualClock = *manual;
    } else {
        std::cerr << "hvsim: HVSIM_CLOCK: " << problem << "; the real clock" << std::endl;
    }
    return settings;
}

}  // namespace

const Environment &environment()
{
    // Initialised on the first call only, even with several threads, so later changes to the
    // variables go unseen.
    static const Environment settings = readEnvironment();
    return settings;
}

std::optional<std::chrono::microseconds> parseLatency(const char *text, std::string &problem)
{
    if (text == nullptr || *text == '\0') {
        return std::chrono::microseconds(0);
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // strtoll itself accepts leading blanks and a sign, hence the tests on text[0]. "5ms" fails
    // because parsing stops at the m, "abc" because no digit was read.
    if (*end != '\0' || end == text || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
        problem = "\"" + std::string(text) + "\" is not a whole number of microseconds";
        return std::nullopt;
    }
    // 3600000000 is the largest value accepted; 3600000001 is refused.
    if (errno == ERANGE || value > maxLatencyMicroseconds) {
        problem = "\"" + std::string(text) + "\" is more than an hour";
        return std::nullopt;
    }
    return std::chrono::microseconds(value);
}

std::optional<bool> parseClock(const char *text, std::string &problem)
{
    if (text == nullptr || *text == '\0' || std::strcmp(text, "real") == 0) {
        return false;
    }
    if (std::strcmp(text, "manual") == 0) {
        return true;
    }
    problem = "\"" + std::string(text) + "\" is neither \"manual\" nor \"real\"";
    return std::nullopt;
}

}  // namespace hvsim::detail
