// linkWatch.cpp - the link state of one crate, its retries and keepalive.
#include "linkWatch.h"

#include <utility>

#include "console.h"
#include "crateSession.h"
#include "driverClock.h"

LinkWatch::LinkWatch(std::string port, LinkHooks hooks)
    : port_(std::move(port)), hooks_(std::move(hooks)), lastTraffic_(driverClock().now())
{}

LinkWatch::~LinkWatch()
{
    stop();
}

void LinkWatch::start()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (thread_ != nullptr) {
        return;
    }
    stopping_ = false;
    epicsThreadOpts options = EPICS_THREAD_OPTS_INIT;
    options.joinable = 1;
    options.priority = epicsThreadPriorityMedium;
    options.stackSize = epicsThreadGetStackSize(epicsThreadStackMedium);
    thread_ = epicsThreadCreateOpt("MorvaneLink", &LinkWatch::threadMain, this, &options);
    if (thread_ == nullptr) {
        printConsoleError("Morvane port '" + port_ +
                          "': the link watch could not be started; no reconnection");
    }
}

void LinkWatch::stop()
{
    epicsThreadId thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        std::swap(thread, thread_);
    }
    wake_.notify_all();
    if (thread != nullptr) {
        epicsThreadMustJoin(thread);
    }
}

void LinkWatch::noteFailure(int result, const std::string &text)
{
    if (!isLinkResult(result)) {
        noteTraffic();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    markLost(lock, text);
}

// With the lock held; releases it to call the port.
void LinkWatch::markLost(std::unique_lock<std::mutex> &lock, const std::string &text)
{
    if (!up_) {
        return;
    }
    up_ = false;
    firstTry_ = true;
    lostAt_ = driverClock().now();
    nextTry_ = lostAt_;
    lock.unlock();
    hooks_.lost(text);
    wake_.notify_all();
    lock.lock();
}

void LinkWatch::startLost(const std::string &text)
{
    std::unique_lock<std::mutex> lock(mutex_);
    markLost(lock, text);
}

void LinkWatch::noteLost(const std::string &text)
{
    std::unique_lock<std::mutex> lock(mutex_);
    markLost(lock, text);
}

void LinkWatch::noteTraffic()
{
    const double now = driverClock().now();
    std::lock_guard<std::mutex> guard(mutex_);
    lastTraffic_ = now;
}

bool LinkWatch::up() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return up_;
}

int LinkWatch::reconnects() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return reconnects_;
}

void LinkWatch::threadMain(void *watch)
{
    static_cast<LinkWatch *>(watch)->run();
}

void LinkWatch::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const double now = driverClock().now();
        if (up_ && now >= lastTraffic_ + idleSeconds) {
            keepAlive(lock);
        } else if (!up_ && !abandoned_ && now >= nextTry_) {
            tryAgain(lock);
        } else {
            const double deadline = up_          ? lastTraffic_ + idleSeconds
                                    : abandoned_ ? now + 3600
                                                 : nextTry_;
            driverClock().waitUntil(lock, wake_, deadline);
        }
    }
}

void LinkWatch::keepAlive(std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    const std::pair<int, std::string> answer = hooks_.keepalive();
    lock.lock();
    lastTraffic_ = driverClock().now();
    if (isLinkResult(answer.first)) {
        markLost(lock, answer.second);
    }
}

// One try; the next is due a retry interval after this one began, and never
// before this one has ended.
void LinkWatch::tryAgain(std::unique_lock<std::mutex> &lock)
{
    const double began = driverClock().now();
    const bool first = firstTry_;
    firstTry_ = false;
    lock.unlock();
    const Reconnection result = hooks_.reconnect(first);
    lock.lock();
    const double interval = began - lostAt_ < fastRetryPeriod ? fastRetrySeconds : slowRetrySeconds;
    nextTry_ = began + interval;
    switch (result.outcome) {
    case Reconnection::Outcome::connected: {
        const int count = reconnects_ + 1;
        lock.unlock();
        hooks_.restored(count);
        lock.lock();
        reconnects_ = count;
        up_ = true;
        lastTraffic_ = driverClock().now();
        break;
    }
    case Reconnection::Outcome::refused:
        abandoned_ = true;
        lock.unlock();
        hooks_.abandoned(result.text);
        lock.lock();
        break;
    case Reconnection::Outcome::linkDown:
        break;
    }
}
