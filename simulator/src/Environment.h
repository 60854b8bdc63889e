// The settings the simulator takes from the environment, read once on first
// use: HVSIM_LATENCY_US (microseconds every wrapper call waits, as over a
// LAN), HVSIM_LATENCY_PER_VALUE_US (microseconds more per value a call
// carries) and HVSIM_CLOCK ("manual" starts the live model on the manual clock).
#ifndef HVSIM_ENVIRONMENT_H
#define HVSIM_ENVIRONMENT_H

#include <chrono>
#include <optional>
#include <string>

namespace hvsim::detail {

struct Environment {
    std::chrono::microseconds latency{0};
    std::chrono::microseconds latencyPerValue{0};
    bool manualClock = false;
};

// A value that cannot be used is reported once on standard error and
// ignored.
const Environment &environment();

// The parsing behind it; `problem` says what is wrong with a value that
// gives nullopt.  An unset or empty variable is the default.
std::optional<std::chrono::microseconds> parseLatency(const char *text, std::string &problem);
std::optional<bool> parseClock(const char *text, std::string &problem);

}  // namespace hvsim::detail

#endif  // HVSIM_ENVIRONMENT_H
