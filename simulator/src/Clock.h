// The simulator's time: the steady clock, or a manual clock that moves only
// when told to.  Switching from one to the other carries the time on from
// where it stood, so the live model never sees time go back.  The state's
// mutex guards it.
#ifndef HVSIM_CLOCK_H
#define HVSIM_CLOCK_H

#include <chrono>

namespace hvsim::detail {

class Clock {
public:
    using Time = std::chrono::nanoseconds;

    // The longest span of time the simulator takes: about 30 years.
    static constexpr double longestSpanSeconds = 1e9;
    // Whether a number of seconds is a span: 0 to longestSpanSeconds.
    static bool isSpan(double seconds)
    {
        return seconds >= 0 && seconds <= longestSpanSeconds;
    }
    // A span in seconds as a time, to the nanosecond.
    static Time span(double seconds);

    Time now() const;
    bool manual() const { return manual_; }
    void useManual();
    void useReal();
    void advance(Time by);

private:
    bool manual_ = false;
    Time manualNow_{0};
    Time offset_{0};  // added to the steady clock while it is in use
};

}  // namespace hvsim::detail

#endif  // HVSIM_CLOCK_H
