// eventWiring.cpp - event mode wired into a port (eventMode.h): its health
// parameters and records, its plan from the registered parameters, the
// first session with its full read, and its part in the reconnections'
// tries and in the log-out.
#include "drvMorvane.h"

void Morvane::startEvents(int systemType, const std::string &ipAddr, bool reachable)
{
    std::set<int> writable;
    const std::map<const void *, int> parameterOfObject = objectParameters(writable);
    EventPlan plan(*crate, [&parameterOfObject](const void *object) {
        const auto found = parameterOfObject.find(object);
        return found != parameterOfObject.end() ? found->second : -1;
    });
    EventSetup setup;
    setup.portName = portName_;
    setup.systemType = systemType;
    setup.crateAddress = ipAddr;
    setup.ports = eventPorts_;
    setup.pollsAlways = pollPeriod_ > 0;
    setup.pollPeriod = pollPeriod_ > 0 ? pollPeriod_ : 1;
    setup.traceUser = pasynUserSelf;
    if (names_) {
        setup.channelName = [names = names_](int board, int channel, const std::string &name) {
            return board >= 0 && channel >= 0 &&
                   names->arrived(static_cast<size_t>(board), static_cast<size_t>(channel), name);
        };
    }
    events_ = std::make_shared<EventMode>(*this, setup, crate->getHandle(), std::move(plan),
                                          *poller_, *link_);
    for (const int index : events_->parameters()) {
        healthParameters_.insert(index);
    }
    if (loadRecords_) {
        events_->loadRecords(epicsPrefix);
    }
    registerEventMode(events_);
    link_->onResume([this] {
        const EventMode::Start start = events_->beginSession();
        if (start.linkDown) {
            return Reconnection{Reconnection::Outcome::linkDown, "events: " + start.text};
        }
        if (!poller_->readAll()) {
            return Reconnection{Reconnection::Outcome::linkDown,
                                "the full read after subscribing met a lost link"};
        }
        return Reconnection{Reconnection::Outcome::connected, ""};
    });
    link_->beforeLogOut([this] { events_->logOut(link_->up()); });
    if (!reachable) {
        return;
    }
    const EventMode::Start start = events_->beginSession();
    if (start.linkDown) {
        link_->startLost("at start-up: events: " + start.text);
        return;
    }
    (void)poller_->readAll();
}
