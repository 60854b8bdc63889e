// eventMode.h - event mode of one port: the crate sends each change of a
// subscribed item to a TCP server of the port's, and an event thread stores
// them in the port's table of values (the poller's, polledValues.h) with the
// same call-backs as poll mode, one walk of the interrupt clients a batch.
//
// Each session of the crate (the start-up's, and each reconnection's try,
// before the port is marked connected) listens on the first free port of
// the range, subscribes every item of the plan (eventPlan.h) and waits 10 s
// for the crate's connection, from the crate's address only; the caller
// then reads every item once with list calls.  The poller reads what events
// do not feed, at the poll period or else every second: the items the crate
// refused, or all of them when the crate does not connect or is an SY1527
// or SY2527.  With a poll period set it reads everything, beside the events.
//
// The event socket is read with CAENHV_GetEventData beside the calls on the
// handle, which the port's lock serializes: the one exception to calls made
// one at a time.  A failed read, or 30 s without an event or keep-alive,
// is a lost link (portLink.h).  Events do not count as traffic on the
// handle: the link watch's idle keep-alive goes on.
//
// Threads: the event thread of a session; the session's start and end on
// the caller's (IOC shell, link watch, exit handler), one at a time.  The
// port's lock is held for each subscription call and for storing a batch,
// never across a wait.
#ifndef MORVANE_EVENT_MODE_H
#define MORVANE_EVENT_MODE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <asynPortDriver.h>
#include <epicsThread.h>

#include "crateHandle.h"
#include "eventBatch.h"
#include "eventListener.h"
#include "eventPlan.h"
#include "poller.h"
#include "portLink.h"

struct EventSetup {
    std::string portName;
    int32_t systemType = 0;
    std::string crateAddress;
    EventPorts ports;
    // A poll period is set: the poller reads every item whatever events do.
    bool pollsAlways = false;
    // The poller's period, for the console lines.
    double pollPeriod = 1;
    // The port's own asyn user, for the flow trace of alarms.
    asynUser *traceUser = nullptr;
    // A channel renamed at the crate, for a port that keeps the names;
    // empty: name events are skipped.
    std::function<bool(int board, int channel, const std::string &name)> channelName;
};

class EventMode {
public:
    static constexpr const char *eventsRecord = "DRV:EVENTS:Rd";
    static constexpr const char *ageRecord = "DRV:EVENT_AGE:Rd";
    static constexpr const char *skippedRecord = "DRV:EVENTS_SKIPPED:Rd";
    // Without an event or a keep-alive for this long the link is lost.
    static constexpr double silenceSeconds = 30;
    static constexpr double acceptSeconds = 10;

    // Creates the health parameters DRV_EVENTS, DRV_EVENT_AGE and
    // DRV_EVENTS_SKIPPED on port.
    EventMode(asynPortDriver &port, EventSetup setup, CrateHandle handle, EventPlan plan,
              Poller &poller, PortLink &link);
    ~EventMode();
    EventMode(const EventMode &) = delete;
    EventMode &operator=(const EventMode &) = delete;

    std::vector<int> parameters() const;
    void loadRecords(const std::string &prefix) const;

    // A session's start, with the port not locked; the old session's
    // thread and sockets are gone first.  linkDown: a subscription call
    // found the link lost (text says why); otherwise the session goes on,
    // with events or polling only.
    struct Start {
        bool linkDown = false;
        std::string text;
    };
    Start beginSession();
    // With the port locked, when the link is lost: the event thread stops
    // storing, drops what is still buffered and ends.
    void sessionLost();
    // At log-out, before the session ends: the event thread stops, the
    // subscriptions are undone (when the link is up) and the sockets closed.
    void logOut(bool linkUp);
    // At IOC shutdown: the event thread stops for good.
    void stop();

    // Events received, skipped, and the peers refused, since start.  The
    // report also counts the alarms.
    int received() const;
    int skipped() const;
    int refusedPeers() const;
    bool receiving() const;
    void report(FILE *fp) const;

private:
    static void threadMain(void *mode);
    void run();
    void receive(int socket);
    void deliver(const EventBatch &batch, WriteGenerations::Generation start);
    void updateHealth(double now);
    void stopThread();
    void endSession();
    // Undoes the session's subscriptions, each call under the port lock.
    void unsubscribe();
    // Every item polled, from now until the next session.
    void pollEverything(const std::string &why);
    std::string pollingText() const;

    asynPortDriver &port_;
    const EventSetup setup_;
    CrateHandle handle_;
    const EventPlan plan_;
    Poller &poller_;
    PortLink &link_;
    int eventsParam_ = -1;
    int ageParam_ = -1;
    int skippedParam_ = -1;

    // One session's start or end at a time.
    std::mutex sessionMutex_;
    EventListener listener_;
    // What the session subscribed, for its unsubscription.
    std::vector<EventPlan::Subscription> subscribed_;
    epicsThreadId thread_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> lost_{false};
    std::atomic<bool> shutDown_{false};
    std::atomic<bool> receiving_{false};

    // The accept's outcome, told by the event thread.
    std::mutex acceptMutex_;
    std::condition_variable acceptDone_;
    enum class Accept { waiting, connected, none } accept_ = Accept::waiting;

    // Under the port lock.
    int received_ = 0;
    int skipped_ = 0;
    int alarms_ = 0;
    double lastTraffic_ = 0;
    double lastHealthUpdate_ = 0;
    std::atomic<int> refusedPeers_{0};
};

// The event modes of the process, stopped at IOC shutdown.
void registerEventMode(std::shared_ptr<EventMode> mode);

#endif  // MORVANE_EVENT_MODE_H
