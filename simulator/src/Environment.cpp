#include "Environment.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace hvsim::detail {
namespace {

// An hour: far beyond any network, and far from overflowing a sleep.
constexpr long long maxLatencyMicroseconds = 3600LL * 1000 * 1000;
// An hour too, for the event period and the keep-alive.
constexpr std::uint64_t maxEventMilliseconds = 3600ULL * 1000;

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
    if (const auto manual = parseClock(std::getenv("HVSIM_CLOCK"), problem)) {
        settings.manualClock = *manual;
    } else {
        std::cerr << "hvsim: HVSIM_CLOCK: " << problem << "; the real clock" << std::endl;
    }
    if (const auto noise = parseNoise(std::getenv("HVSIM_NOISE"), problem)) {
        settings.noise = *noise;
    } else {
        std::cerr << "hvsim: HVSIM_NOISE: " << problem << "; no noise" << std::endl;
    }
    if (const auto seed = parseNoiseSeed(std::getenv("HVSIM_NOISE_SEED"), problem)) {
        settings.noiseSeed = *seed;
    } else {
        std::cerr << "hvsim: HVSIM_NOISE_SEED: " << problem << "; a random seed" << std::endl;
    }
    if (const auto period = parseEventPeriod(std::getenv("HVSIM_EVENT_PERIOD_MS"), problem)) {
        settings.eventPeriod = *period;
    } else {
        std::cerr << "hvsim: HVSIM_EVENT_PERIOD_MS: " << problem << "; batches every 100 ms"
                  << std::endl;
    }
    if (const auto keepAlive = parseKeepAlive(std::getenv("HVSIM_EVENT_KEEPALIVE_S"), problem)) {
        settings.eventKeepAlive = *keepAlive;
    } else {
        std::cerr << "hvsim: HVSIM_EVENT_KEEPALIVE_S: " << problem << "; a keep-alive after 5 s"
                  << std::endl;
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

std::optional<double> parseNoise(const char *text, std::string &problem)
{
    if (text == nullptr || *text == '\0') {
        return 0.0;
    }
    // from_chars reads the C locale's decimal numbers whatever the program's
    // locale, and takes no blank, sign '+' or hexadecimal form.
    double value = 0;
    const char *end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) {
        problem = "\"" + std::string(text) + "\" is not a number";
        return std::nullopt;
    }
    if (!(value >= 0 && value <= 1)) {
        problem = "\"" + std::string(text) + "\" is out of range (0 to 1, a fraction of the range)";
        return std::nullopt;
    }
    return value;
}

std::optional<NoiseSeed> parseNoiseSeed(const char *text, std::string &problem)
{
    if (text == nullptr || *text == '\0') {
        return NoiseSeed{};
    }
    std::uint64_t value = 0;
    const char *end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end) {
        problem = "\"" + std::string(text) +
                  "\" is not a whole number from 0 to 18446744073709551615";
        return std::nullopt;
    }
    return NoiseSeed{value};
}


std::optional<std::chrono::milliseconds> parseEventPeriod(const char *text, std::string &problem)
{
    if (text == nullptr || *text == '\0') {
        return std::chrono::milliseconds(100);
    }
    std::uint64_t value = 0;
    const char *end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || value < 1 || value > maxEventMilliseconds) {
        problem = "\"" + std::string(text) + "\" is not a whole number of milliseconds from 1 to " +
                  std::to_string(maxEventMilliseconds);
        return std::nullopt;
    }
    return std::chrono::milliseconds(value);
}

std::optional<std::chrono::milliseconds> parseKeepAlive(const char *text, std::string &problem)
{
    if (text == nullptr || *text == '\0') {
        return std::chrono::milliseconds(5000);
    }
    double value = 0;
    const char *end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    const double milliseconds = std::round(value * 1000);
    if (error != std::errc() || stop != end || !(milliseconds >= 1) ||
        !(milliseconds <= maxEventMilliseconds)) {
        problem = "\"" + std::string(text) + "\" is not a number of seconds from 0.001 to 3600";
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds));
}

}  // namespace hvsim::detail
