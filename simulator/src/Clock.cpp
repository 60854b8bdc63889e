/*
 * Keeps time from one of two sources, the steady clock plus an offset or a stored manual value.
 * Each switch takes its reading before it changes manual_, because now() picks the source by that
 * flag.
 */
#include "Clock.h"

#include <cmath>

namespace hvsim::detail {
namespace {

Clock::Time steadyNow()
{
    return std::chrono::duration_cast<Clock::Time>(
        std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

Clock::Time Clock::span(double seconds)
{
    // 1.5 seconds become 1500000000. The longest span gives 1e18, which fits in 64 bits.
    return Time(std::llround(seconds * 1e9));
}

Clock::Time Clock::now() const
{
    return manual_ ? manualNow_ : steadyNow() + offset_;
}

void Clock::useManual()
{
    manualNow_ = now();
    manual_ = true;
}

void Clock::useReal()
{
    if (manual_) {
        offset_ = manualNow_ - steadyNow();
        manual_ = false;
    }
}

void Clock::advance(Time by)
{
    if (manual_) {
        manualNow_ += by;
    } else {
        offset_ += by;
    }
}

}  // namespace hvsim::detail
