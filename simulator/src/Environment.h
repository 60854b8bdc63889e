// The settings the simulator takes from the environment, read once on first
// use: HVSIM_LATENCY_US (microseconds every wrapper call waits, as over a
// LAN), HVSIM_LATENCY_PER_VALUE_US (microseconds more per value a call
// carries), HVSIM_CLOCK ("manual" starts the live model on the manual clock),
// HVSIM_NOISE (the amplitude of the noise on readings, a fraction of each
// parameter's range), HVSIM_NOISE_SEED (where the noise's draws start),
// HVSIM_EVENT_PERIOD_MS (how often a crate sends its event batches) and
// HVSIM_EVENT_KEEPALIVE_S (the silence after which it sends a keep-alive).
#ifndef HVSIM_ENVIRONMENT_H
#define HVSIM_ENVIRONMENT_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace hvsim::detail {

// A seed of the noise, or none (a random start).
using NoiseSeed = std::optional<std::uint64_t>;

struct Environment {
    std::chrono::microseconds latency{0};
    std::chrono::microseconds latencyPerValue{0};
    bool manualClock = false;
    double noise = 0;
    NoiseSeed noiseSeed;
    std::chrono::milliseconds eventPeriod{100};
    std::chrono::milliseconds eventKeepAlive{5000};
};

// A value that cannot be used is reported once on standard error and
// ignored.
const Environment &environment();

// The parsing behind it; `problem` says what is wrong with a value that
// gives nullopt.  An unset or empty variable is the default.
std::optional<std::chrono::microseconds> parseLatency(const char *text, std::string &problem);
std::optional<bool> parseClock(const char *text, std::string &problem);
// A decimal fraction from 0 to 1.
std::optional<double> parseNoise(const char *text, std::string &problem);
// A whole number from 0 to 2^64 - 1; unset or empty: no seed.
std::optional<NoiseSeed> parseNoiseSeed(const char *text, std::string &problem);
// A whole number of milliseconds, 1 to 3600000; unset or empty: 100.
std::optional<std::chrono::milliseconds> parseEventPeriod(const char *text, std::string &problem);
// A decimal number of seconds, 0.001 to 3600, to the millisecond; unset or
// empty: 5 s.
std::optional<std::chrono::milliseconds> parseKeepAlive(const char *text, std::string &problem);

}  // namespace hvsim::detail

#endif  // HVSIM_ENVIRONMENT_H
