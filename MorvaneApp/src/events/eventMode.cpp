// eventMode.cpp - a port's event sessions and its event thread.
#include "eventMode.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <poll.h>

// The record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccessDefs.h>
#include <initHooks.h>

#include "console.h"
#include "crateSession.h"
#include "driverClock.h"
#include "portLock.h"
#include "recordTemplates.h"

namespace {

// The event thread looks at the clock at least this often.
constexpr int tickMilliseconds = 1000;
constexpr double healthUpdateSeconds = 1;

// The slots of the boards whose channels a batch touched: their status
// summaries are counted afresh.
std::vector<size_t> channelBoards(const std::vector<CrateEvent> &events)
{
    std::vector<size_t> slots;
    for (const CrateEvent &event : events) {
        if (event.type == CrateEvent::Type::parameter && event.board >= 0 && event.channel >= 0) {
            slots.push_back(static_cast<size_t>(event.board));
        }
    }
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    return slots;
}

const char *scopeText(SubscriptionTarget::Scope scope, int count)
{
    switch (scope) {
    case SubscriptionTarget::Scope::system:
        return count == 1 ? "system property" : "system properties";
    case SubscriptionTarget::Scope::board:
        return count == 1 ? "board parameter" : "board parameters";
    case SubscriptionTarget::Scope::channel:
        break;
    }
    return count == 1 ? "channel parameter" : "channel parameters";
}

const char *systemText(int32_t systemType)
{
    return systemType == 0 ? "SY1527" : systemType == 1 ? "SY2527" : "crate of this type";
}

bool pending(int socket, int milliseconds)
{
    pollfd wait{socket, POLLIN, 0};
    return ::poll(&wait, 1, milliseconds) > 0;
}

}  // namespace

EventMode::EventMode(asynPortDriver &port, EventSetup setup, CrateHandle handle, EventPlan plan,
                     Poller &poller, PortLink &link)
    : port_(port), setup_(std::move(setup)), handle_(std::move(handle)), plan_(std::move(plan)),
      poller_(poller), link_(link)
{
    (void)port_.createParam("DRV_EVENTS", asynParamInt32, &eventsParam_);
    (void)port_.createParam("DRV_EVENT_AGE", asynParamFloat64, &ageParam_);
    (void)port_.createParam("DRV_EVENTS_SKIPPED", asynParamInt32, &skippedParam_);
    port_.setIntegerParam(eventsParam_, 0);
    port_.setDoubleParam(ageParam_, 0.0);
    port_.setIntegerParam(skippedParam_, 0);
    poller_.noteReads();
}

EventMode::~EventMode()
{
    stop();
    listener_.close();
}

std::vector<int> EventMode::parameters() const
{
    return {eventsParam_, ageParam_, skippedParam_};
}

void EventMode::loadRecords(const std::string &prefix) const
{
    const std::string base = "P=" + prefix + ",PORT=" + setup_.portName + ",SCAN=I/O Intr";
    (void)dbLoadRecords(templateFile("longin").c_str(),
                        (base + ",PARAM=DRV_EVENTS,R=" + eventsRecord +
                         ",DESC=Events received from the crate")
                            .c_str());
    (void)dbLoadRecords(templateFile("ai").c_str(),
                        (base + ",PARAM=DRV_EVENT_AGE,R=" + ageRecord +
                         ",EGU=s,PREC=1,DESC=Seconds since the last event")
                            .c_str());
    (void)dbLoadRecords(templateFile("longin").c_str(),
                        (base + ",PARAM=DRV_EVENTS_SKIPPED,R=" + skippedRecord +
                         ",DESC=Events skipped")
                            .c_str());
}

std::string EventMode::pollingText() const
{
    return "every " + periodText(setup_.pollPeriod);
}

void EventMode::pollEverything(const std::string &why)
{
    if (!setup_.pollsAlways) {
        poller_.pollOnly(nullptr);
    }
    printConsole("Morvane port '" + setup_.portName + "': " + why + "; the port polls " +
                 pollingText() + (setup_.pollsAlways ? "" : " instead") + "\n");
}

EventMode::Start EventMode::beginSession()
{
    std::lock_guard<std::mutex> session(sessionMutex_);
    endSession();
    if (shutDown_) {
        return {};
    }
    if (!sendsEvents(setup_.systemType)) {
        pollEverything(std::string("an ") + systemText(setup_.systemType) + " sends no events");
        return {};
    }
    std::string problem;
    if (!listener_.listen(setup_.ports, problem)) {
        pollEverything("no event server: " + problem);
        return {};
    }
    const uint16_t tcpPort = listener_.port();
    std::map<SubscriptionTarget::Scope, int> refusedByScope;
    auto refused = std::make_shared<std::set<int>>();
    for (const EventPlan::Subscription &wanted : plan_.subscriptions()) {
        SubscriptionAnswer answer;
        {
            PortLock lock(port_);
            answer = subscribeItems(handle_, tcpPort, wanted.target, wanted.names, true);
        }
        if (answer.result != 0 && isLinkResult(answer.result)) {
            const std::string text = "subscription: " + wrapperErrorText(handle_) + " (num. " +
                                     std::to_string(answer.result) + ")";
            subscribed_.clear();
            listener_.close();
            return {true, text};
        }
        EventPlan::Subscription taken{wanted.target, {}, {}};
        for (size_t i = 0; i < wanted.names.size(); ++i) {
            if (answer.result == 0 && i < answer.codes.size() && answer.codes[i] == 0) {
                taken.names.push_back(wanted.names[i]);
                taken.indices.push_back(wanted.indices[i]);
            } else {
                refused->insert(wanted.indices[i]);
                ++refusedByScope[wanted.target.scope];
            }
        }
        if (!taken.names.empty()) {
            subscribed_.push_back(std::move(taken));
        }
    }
    if (subscribed_.empty()) {
        listener_.close();
        pollEverything("the crate refused every subscription to events");
        return {};
    }
    {
        std::lock_guard<std::mutex> guard(acceptMutex_);
        accept_ = Accept::waiting;
    }
    lost_ = false;
    stopping_ = false;
    epicsThreadOpts options = EPICS_THREAD_OPTS_INIT;
    options.joinable = 1;
    options.priority = epicsThreadPriorityMedium;
    options.stackSize = epicsThreadGetStackSize(epicsThreadStackMedium);
    thread_ = epicsThreadCreateOpt("MorvaneEvents", &EventMode::threadMain, this, &options);
    Accept accepted = Accept::none;
    if (thread_ != nullptr) {
        std::unique_lock<std::mutex> guard(acceptMutex_);
        acceptDone_.wait(guard, [this] { return accept_ != Accept::waiting; });
        accepted = accept_;
    }
    if (accepted != Accept::connected) {
        const int peers = listener_.refusedPeers();
        stopThread();
        unsubscribe();
        listener_.close();
        pollEverything(
            "no connection from the crate to TCP port " + std::to_string(tcpPort) + " within " +
            periodText(acceptSeconds) +
            (peers > 0 ? " (" + std::to_string(peers) + (peers == 1 ? " other peer" : " other peers") +
                              " refused)"
                        : "") +
            "; it is tried again at the next session");
        return {};
    }
    std::string line = "Morvane port '" + setup_.portName + "': events on TCP port " +
                       std::to_string(tcpPort);
    if (!refused->empty()) {
        std::string kinds;
        for (const auto &[scope, count] : refusedByScope) {
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " +
                     scopeText(scope, count);
        }
        line += "; the crate refused " + std::to_string(refused->size()) + " items (" + kinds +
                "), polled " + pollingText();
    }
    printConsole(line + "\n");
    if (!setup_.pollsAlways) {
        poller_.pollOnly(refused);
    }
    return {};
}

void EventMode::sessionLost()
{
    lost_ = true;
    listener_.wake();
}

void EventMode::logOut(bool linkUp)
{
    shutDown_ = true;
    std::lock_guard<std::mutex> session(sessionMutex_);
    stopThread();
    if (linkUp) {
        unsubscribe();
    }
    subscribed_.clear();
    listener_.close();
}

void EventMode::stop()
{
    shutDown_ = true;
    listener_.wake();
    std::lock_guard<std::mutex> session(sessionMutex_);
    stopThread();
}

void EventMode::endSession()
{
    stopThread();
    subscribed_.clear();
    listener_.close();
}

void EventMode::stopThread()
{
    if (thread_ == nullptr) {
        return;
    }
    stopping_ = true;
    listener_.wake();
    epicsThreadMustJoin(thread_);
    thread_ = nullptr;
    stopping_ = false;
    receiving_ = false;
}

void EventMode::unsubscribe()
{
    const uint16_t tcpPort = listener_.port();
    for (const EventPlan::Subscription &taken : subscribed_) {
        PortLock lock(port_);
        (void)subscribeItems(handle_, tcpPort, taken.target, taken.names, false);
    }
    subscribed_.clear();
}

void EventMode::threadMain(void *mode)
{
    static_cast<EventMode *>(mode)->run();
}

void EventMode::run()
{
    const auto began = std::chrono::steady_clock::now();
    const auto expired = [this, began] {
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - began;
        return stopping_ || lost_ || waited.count() >= acceptSeconds;
    };
    const int socket = listener_.accept(setup_.crateAddress, expired);
    refusedPeers_ = listener_.refusedPeers();
    {
        std::lock_guard<std::mutex> guard(acceptMutex_);
        accept_ = socket >= 0 ? Accept::connected : Accept::none;
    }
    acceptDone_.notify_all();
    if (socket >= 0) {
        receive(socket);
    }
}

// A batch counts as begun when it arrived: when the wait for it ended, or
// for one that was already there, when the socket was last found empty.
void EventMode::receive(int socket)
{
    receiving_ = true;
    {
        PortLock lock(port_);
        lastTraffic_ = driverClock().now();
        lastHealthUpdate_ = lastTraffic_ - healthUpdateSeconds;
    }
    WriteGenerations::Generation start = poller_.writes().readStarts();
    while (!stopping_ && !lost_) {
        bool ready = pending(socket, 0);
        if (!ready) {
            start = poller_.writes().readStarts();
            ready = pending(socket, tickMilliseconds);
            if (ready) {
                start = poller_.writes().readStarts();
            }
        }
        if (stopping_ || lost_) {
            break;
        }
        if (ready) {
            const EventBatch batch = readEventBatch(socket);
            if (stopping_ || lost_) {
                break;
            }
            if (batch.result != 0) {
                link_.noteLost("event read failed (num. " + std::to_string(batch.result) + ")");
                break;
            }
            deliver(batch, start);
            continue;
        }
        const double now = driverClock().now();
        double silent = 0;
        {
            PortLock lock(port_);
            silent = now - lastTraffic_;
            updateHealth(now);
        }
        if (silent >= silenceSeconds) {
            link_.noteLost("no event or keep-alive from the crate for " +
                           periodText(silenceSeconds));
            break;
        }
    }
    receiving_ = false;
}

// With the port locked.  asyn calls back a changed parameter with a walk
// of every client of its interface: the health records follow once a
// second, not once a batch.
void EventMode::updateHealth(double now)
{
    if (now - lastHealthUpdate_ < healthUpdateSeconds) {
        return;
    }
    lastHealthUpdate_ = now;
    port_.setIntegerParam(eventsParam_, received_);
    port_.setIntegerParam(skippedParam_, skipped_);
    port_.setDoubleParam(ageParam_, now - lastTraffic_);
    port_.callParamCallbacks();
}

void EventMode::deliver(const EventBatch &batch, WriteGenerations::Generation start)
{
    PolledValues &values = poller_.values();
    const BatchTarget target{plan_, values, poller_.writes(), setup_.channelName,
                             [this](const std::string &text) {
                                 if (setup_.traceUser == nullptr) {
                                     return;
                                 }
                                 asynPrint(setup_.traceUser, ASYN_TRACE_FLOW,
                                           "Morvane port '%s': alarm from the crate: %s\n",
                                           setup_.portName.c_str(), text.c_str());
                             }};
    PortLock lock(port_);
    if (lost_ || stopping_) {
        return;
    }
    const BatchCounts counts = storeBatch(batch.events, target, start);
    received_ += counts.events;
    skipped_ += counts.skipped + (batch.garbled ? 1 : 0);
    alarms_ += counts.alarms;
    lastTraffic_ = driverClock().now();
    poller_.statusWordsChanged(channelBoards(batch.events));
    values.deliver(port_);
    updateHealth(lastTraffic_);
    // The batch ends here: its values are called back.
}

int EventMode::received() const
{
    PortLock lock(port_);
    return received_;
}

int EventMode::skipped() const
{
    PortLock lock(port_);
    return skipped_;
}

int EventMode::refusedPeers() const
{
    return refusedPeers_;
}

bool EventMode::receiving() const
{
    return receiving_;
}

void EventMode::report(FILE *fp) const
{
    fprintf(fp, "Event mode: %s, %d events received, %d skipped, %d alarms, %d peers refused\n",
            receiving_ ? "receiving" : "not receiving", received_, skipped_, alarms_,
            refusedPeers_.load());
}

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<EventMode>> modes;
};

Registry &registry()
{
    static Registry *modes = new Registry;
    return *modes;
}

void eventModesHook(initHookState state)
{
    if (state != initHookAtShutdown) {
        return;
    }
    std::vector<std::shared_ptr<EventMode>> modes;
    {
        std::lock_guard<std::mutex> guard(registry().mutex);
        for (const auto &mode : registry().modes) {
            if (auto alive = mode.lock()) {
                modes.push_back(alive);
            }
        }
    }
    for (const auto &mode : modes) {
        mode->stop();
    }
}

}  // namespace

void registerEventMode(std::shared_ptr<EventMode> mode)
{
    static std::once_flag hook;
    std::call_once(hook, [] { initHookRegister(eventModesHook); });
    std::lock_guard<std::mutex> guard(registry().mutex);
    registry().modes.push_back(mode);
}
