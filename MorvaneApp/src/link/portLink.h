// portLink.h - the link of one port to its crate: the link watch
// (linkWatch.h) wired to the port, its health parameters and records, and
// the log-out at IOC exit.
//
// When the link is lost the port is marked disconnected (asyn's
// exceptionDisconnect): asyn then refuses every request at once, and the
// records go into alarm at their next scan; in poll mode every polled item
// gets an error status at once.  When a new session is had with the same
// boards the port is marked connected again.  Nothing is sent again by
// itself: a write that failed in the cut stays failed.  The console gets a
// line when the link is lost, one for the first failed try and one a
// minute after that while it stays down, and one when it is back.
//
// Requests that asyn has queued when the port is marked disconnected stay
// in its queue until it is connected again.  So that none of them (a
// write least of all) reaches the crate minutes later, the port refuses
// every request from the loss on, and marks itself disconnected only once
// asyn has passed on (and the port refused) all that it had queued: a
// request of the link's own, queued last, marks the end.  The same is done
// when the port is marked connected again.
#ifndef MORVANE_PORT_LINK_H
#define MORVANE_PORT_LINK_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asynPortDriver.h>

#include "crate.h"
#include "crateReconnect.h"
#include "linkWatch.h"

class PortLink : public std::enable_shared_from_this<PortLink> {
public:
    // The record names of the health records, below the port's prefix.
    static constexpr const char *connectedRecord = "DRV:CONNECTED:Rd";
    static constexpr const char *linkErrorRecord = "DRV:LINK_ERROR:Rd";
    static constexpr const char *reconnectsRecord = "DRV:RECONNECTS:Rd";

    // Creates the health parameters DRV_CONNECTED, DRV_LINK_ERROR and
    // DRV_RECONNECTS on port.
    PortLink(asynPortDriver &port, const std::string &portName, Crate crate, CrateLogin login);
    ~PortLink();
    PortLink(const PortLink &) = delete;
    PortLink &operator=(const PortLink &) = delete;

    // The health records with this prefix (the port's records' macros).
    void loadRecords(const std::string &prefix) const;
    // Called with the port locked when the link is lost: in poll mode, the
    // poller marks every polled item failed.
    void onLost(std::function<void()> action);
    // Called in each try of a reconnection once the crate has taken the new
    // session with the same boards, before the port is marked connected:
    // what the session needs before it serves (event mode's subscriptions
    // and full read).  A try whose resume does not connect fails, and its
    // session is logged out.
    void onResume(std::function<Reconnection()> resume);
    // Called at log-out before the session ends (event mode's own end).
    void beforeLogOut(std::function<void()> action);
    // Starts the watch, and registers the log-out at IOC exit (which does
    // nothing once the link is gone).
    void start();
    // Stops the watch, logs out and marks the port disconnected for good;
    // once.
    void logOut();
    // asyn may connect the port: the link is up and the port not logged out.
    bool connectable() const;

    // The link watch's state and what it is told (linkWatch.h).
    bool up() const;
    int reconnects() const;
    void startLost(const std::string &text);
    void noteTraffic();
    void noteFailure(int result, const std::string &text);
    void noteLost(const std::string &text);
    // Requests get no wrapper call: the link is down, or asyn still passes
    // on what it queued in the cut.
    bool refusing() const;
    // A request was refused for it.
    void noteRefused();
    // The health parameters' indices.
    std::vector<int> parameters() const;

private:
    static void logOutAtExit(void *link);
    static void queueDrained(asynUser *user);
    static void queueDrainedAfterLoss(asynUser *user);
    void lost(const std::string &error);
    void restored(int reconnects);
    void abandoned(const std::string &why);
    Reconnection reconnect(bool firstTry);
    std::pair<int, std::string> keepalive();
    void withPortLock(const std::function<void()> &action);

    asynPortDriver &port_;
    // Connected to the port itself (address -1): marking it disconnected
    // makes asyn refuse every request to any address at once.
    asynUser *portUser_ = nullptr;
    // Queued after the port is marked connected again, and after a loss.
    asynUser *drainUser_ = nullptr;
    asynUser *lossDrainUser_ = nullptr;
    std::atomic<bool> draining_{false};
    std::atomic<bool> loggedOut_{false};
    std::atomic<unsigned> refusedSincePass_{0};
    unsigned drainPasses_ = 0;
    const std::string portName_;
    const Crate crate_;
    const CrateLogin login_;
    int connectedParam_ = -1;
    int linkErrorParam_ = -1;
    int reconnectsParam_ = -1;
    std::function<void()> onLost_;
    std::function<Reconnection()> resume_;
    std::function<void()> beforeLogOut_;
    double lostAt_ = 0;
    double lastTryLine_ = 0;
    int failedTries_ = 0;
    std::once_flag logOutOnce_;
    std::unique_ptr<LinkWatch> watch_;
};

#endif  // MORVANE_PORT_LINK_H
