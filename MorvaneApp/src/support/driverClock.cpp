// driverClock.cpp - the clock of the driver's own timers.
#include "driverClock.h"

#include <algorithm>
#include <chrono>

#include <epicsTime.h>

namespace {

// A manual clock's waiter looks at the time this often.
constexpr double manualPollSeconds = 0.005;

}  // namespace

double DriverClock::now() const
{
    if (manual_) {
        return static_cast<double>(manualNanoseconds_.load()) * 1e-9;
    }
    return static_cast<double>(epicsMonotonicGet()) * 1e-9;
}

void DriverClock::waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                            double deadline) const
{
    const double left = deadline - now();
    if (left <= 0) {
        return;
    }
    const double wait = manual_ ? manualPollSeconds : std::min(left, 3600.0);
    cv.wait_for(lock, std::chrono::duration<double>(wait));
}

void DriverClock::useManual()
{
    manualNanoseconds_ = static_cast<long long>(now() * 1e9);
    manual_ = true;
}

void DriverClock::useReal()
{
    manual_ = false;
}

bool DriverClock::manual() const
{
    return manual_;
}

void DriverClock::advance(double seconds)
{
    if (seconds > 0) {
        manualNanoseconds_ += static_cast<long long>(seconds * 1e9);
    }
}

DriverClock &driverClock()
{
    static DriverClock *clock = new DriverClock;
    return *clock;
}
