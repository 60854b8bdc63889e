// driverClock.h - the clock of the driver's own timers (the link watch's
// retries and keepalive): the monotonic clock, or for tests a manual one
// that stands still until advance() moves it.
#ifndef MORVANE_DRIVER_CLOCK_H
#define MORVANE_DRIVER_CLOCK_H

#include <atomic>
#include <condition_variable>
#include <mutex>

class DriverClock {
public:
    // Seconds on a monotonic scale.
    double now() const;
    // Waits on cv (lock held) until now() reaches deadline or cv is
    // notified; returns as the wait of a condition variable does, so that the
    // caller checks its condition again either way.
    void waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                   double deadline) const;

    void useManual();
    void useReal();
    bool manual() const;
    // Moves the manual clock on; no effect on the real one.
    void advance(double seconds);

private:
    std::atomic<bool> manual_{false};
    std::atomic<long long> manualNanoseconds_{0};
};

// The clock of every port of the process.
DriverClock &driverClock();

#endif  // MORVANE_DRIVER_CLOCK_H
