// linkWatch.h - the state of the link to one crate and the thread that
// brings it back.
//
// A wrapper call that fails with a link or session code (time-out, front
// end down, not logged in, socket or communication error, not connected)
// marks the link lost at once; the port then refuses requests until it is
// back.  The watch's thread tries to log in again every second for the
// first minute of a cut and every 10 s after it, one try at a time (a try
// may itself wait for the library's time-out).  A try whose log-in is
// refused, or that finds other boards in the crate, ends the tries: the
// port stays disconnected.  While the link is up, a crate that has been
// asked nothing for 10 s gets one cheap read, which keeps its session and
// finds a loss no request has met.  The timers run on driverClock().
#ifndef MORVANE_LINK_WATCH_H
#define MORVANE_LINK_WATCH_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include <epicsThread.h>

// How a try to log in again ended.
struct Reconnection {
    enum class Outcome { connected, linkDown, refused } outcome;
    // Why it did not connect.
    std::string text;
};

// What the watch asks of its port.  Each is called on the watch's thread,
// or for lost on the thread whose call failed, never with the watch's
// lock held.
struct LinkHooks {
    // The link is lost: mark the port disconnected.
    std::function<void(const std::string &error)> lost;
    // Log in again; firstTry: the first try of this cut.
    std::function<Reconnection(bool firstTry)> reconnect;
    // The link is back after a reconnection (the count so far).
    std::function<void(int reconnects)> restored;
    // The tries ended without the link; the port stays disconnected.
    std::function<void(const std::string &why)> abandoned;
    // One cheap read of the crate; the wrapper's result and its text.
    std::function<std::pair<int, std::string>()> keepalive;
};

class LinkWatch {
public:
    static constexpr double fastRetrySeconds = 1;
    static constexpr double fastRetryPeriod = 60;
    static constexpr double slowRetrySeconds = 10;
    static constexpr double idleSeconds = 10;

    LinkWatch(std::string port, LinkHooks hooks);
    ~LinkWatch();
    LinkWatch(const LinkWatch &) = delete;
    LinkWatch &operator=(const LinkWatch &) = delete;

    // The thread; stop() ends it (a try under way finishes first).
    void start();
    void stop();

    // After a wrapper call that failed: a link result marks the link lost.
    void noteFailure(int result, const std::string &text);
    // A port that starts without its crate: lost from the start.
    void startLost(const std::string &text);
    // The link is lost, whatever a call answered (the event connection).
    void noteLost(const std::string &text);
    // After a wrapper call that the crate answered.
    void noteTraffic();
    bool up() const;
    int reconnects() const;

private:
    static void threadMain(void *watch);
    void run();
    void keepAlive(std::unique_lock<std::mutex> &lock);
    void tryAgain(std::unique_lock<std::mutex> &lock);
    void markLost(std::unique_lock<std::mutex> &lock, const std::string &text);

    const std::string port_;
    const LinkHooks hooks_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool up_ = true;
    bool abandoned_ = false;
    bool stopping_ = false;
    bool firstTry_ = false;
    double lastTraffic_ = 0;
    double lostAt_ = 0;
    double nextTry_ = 0;
    int reconnects_ = 0;
    epicsThreadId thread_ = nullptr;
};

#endif  // MORVANE_LINK_WATCH_H
