// portLink.cpp - the link watch wired to one port.
#include "portLink.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

// The record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccessDefs.h>
#include <epicsExit.h>

#include "console.h"
#include "crateMap.h"
#include "crateSession.h"
#include "driverClock.h"
#include "naming.h"
#include "recordTemplates.h"

namespace {

// The whole word is set: asyn leaves the bits outside a mask undefined.
constexpr epicsUInt32 allBits = 0xFFFFFFFF;

// Passes over asyn's queue at most, after a loss, before the port is marked
// disconnected whatever is still queued.
constexpr unsigned maxDrainPasses = 100;

// While the link stays down, a line about the tries at most this often.
constexpr double triesLinePeriod = 60;

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

}  // namespace

PortLink::PortLink(asynPortDriver &port, const std::string &portName, Crate crate, CrateLogin login)
    : port_(port), portName_(portName), crate_(std::move(crate)), login_(std::move(login))
{
    portUser_ = pasynManager->createAsynUser(nullptr, nullptr);
    drainUser_ = pasynManager->createAsynUser(&PortLink::queueDrained, nullptr);
    drainUser_->userPvt = this;
    lossDrainUser_ = pasynManager->createAsynUser(&PortLink::queueDrainedAfterLoss, nullptr);
    lossDrainUser_->userPvt = this;
    if (pasynManager->connectDevice(portUser_, portName_.c_str(), -1) != asynSuccess ||
        pasynManager->connectDevice(drainUser_, portName_.c_str(), -1) != asynSuccess ||
        pasynManager->connectDevice(lossDrainUser_, portName_.c_str(), -1) != asynSuccess) {
        pasynManager->freeAsynUser(portUser_);
        pasynManager->freeAsynUser(drainUser_);
        pasynManager->freeAsynUser(lossDrainUser_);
        throw std::runtime_error("the port's own asyn users could not be connected");
    }
    (void)port_.createParam("DRV_CONNECTED", asynParamUInt32Digital, &connectedParam_);
    (void)port_.createParam("DRV_LINK_ERROR", asynParamOctet, &linkErrorParam_);
    (void)port_.createParam("DRV_RECONNECTS", asynParamInt32, &reconnectsParam_);
    port_.setUIntDigitalParam(connectedParam_, 1, allBits);
    port_.setStringParam(linkErrorParam_, "");
    port_.setIntegerParam(reconnectsParam_, 0);
    LinkHooks hooks;
    hooks.lost = [this](const std::string &error) { lost(error); };
    hooks.reconnect = [this](bool firstTry) { return reconnect(firstTry); };
    hooks.restored = [this](int reconnects) { restored(reconnects); };
    hooks.abandoned = [this](const std::string &why) { abandoned(why); };
    hooks.keepalive = [this] { return keepalive(); };
    watch_ = std::make_unique<LinkWatch>(portName_, std::move(hooks));
}

PortLink::~PortLink()
{
    watch_->stop();
    for (asynUser *user : {portUser_, drainUser_, lossDrainUser_}) {
        int wasQueued = 0;
        pasynManager->cancelRequest(user, &wasQueued);
        pasynManager->disconnect(user);
        pasynManager->freeAsynUser(user);
    }
}

void PortLink::loadRecords(const std::string &prefix) const
{
    const std::string base = "P=" + prefix + ",PORT=" + portName_ + ",SCAN=I/O Intr";
    (void)dbLoadRecords(templateFile("bi").c_str(),
                        (base + ",PARAM=DRV_CONNECTED,R=" + connectedRecord +
                         ",ZNAM=Disconnected,ONAM=Connected,ZSV=MAJOR,"
                         "DESC=Link to the crate")
                            .c_str());
    (void)dbLoadRecords(
        templateFile("stringin").c_str(),
        (base + ",PARAM=DRV_LINK_ERROR,R=" + linkErrorRecord + ",DESC=Last link error").c_str());
    (void)dbLoadRecords(
        templateFile("longin").c_str(),
        (base + ",PARAM=DRV_RECONNECTS,R=" + reconnectsRecord + ",DESC=Reconnections since start")
            .c_str());
}

void PortLink::onLost(std::function<void()> action)
{
    onLost_ = std::move(action);
}

void PortLink::onResume(std::function<Reconnection()> resume)
{
    resume_ = std::move(resume);
}

void PortLink::beforeLogOut(std::function<void()> action)
{
    beforeLogOut_ = std::move(action);
}

void PortLink::start()
{
    epicsAtExit(&PortLink::logOutAtExit, new std::weak_ptr<PortLink>(weak_from_this()));
    watch_->start();
}

bool PortLink::up() const
{
    return watch_->up();
}

int PortLink::reconnects() const
{
    return watch_->reconnects();
}

void PortLink::startLost(const std::string &text)
{
    watch_->startLost(text);
}

void PortLink::noteTraffic()
{
    watch_->noteTraffic();
}

void PortLink::noteFailure(int result, const std::string &text)
{
    watch_->noteFailure(result, text);
}

void PortLink::noteLost(const std::string &text)
{
    watch_->noteLost(text);
}

bool PortLink::refusing() const
{
    return draining_ || loggedOut_ || !watch_->up();
}

bool PortLink::connectable() const
{
    return !loggedOut_ && watch_->up();
}

void PortLink::queueDrained(asynUser *user)
{
    static_cast<PortLink *>(user->userPvt)->draining_ = false;
}

// Each pass goes behind what is queued; a pass that finds requests were
// refused since the one before goes behind the queue again, as scans queue
// their reads in bursts.
void PortLink::queueDrainedAfterLoss(asynUser *user)
{
    auto *link = static_cast<PortLink *>(user->userPvt);
    if (link->refusedSincePass_.exchange(0) > 0 && ++link->drainPasses_ < maxDrainPasses &&
        pasynManager->queueRequest(user, asynQueuePriorityLow, 0) == asynSuccess) {
        return;
    }
    pasynManager->exceptionDisconnect(link->portUser_);
}

void PortLink::noteRefused()
{
    ++refusedSincePass_;
}

std::vector<int> PortLink::parameters() const
{
    return {connectedParam_, linkErrorParam_, reconnectsParam_};
}

void PortLink::logOutAtExit(void *link)
{
    const std::unique_ptr<std::weak_ptr<PortLink>> owner(
        static_cast<std::weak_ptr<PortLink> *>(link));
    if (const std::shared_ptr<PortLink> alive = owner->lock()) {
        alive->logOut();
    }
}

void PortLink::logOut()
{
    std::call_once(logOutOnce_, [this] {
        loggedOut_ = true;
        watch_->stop();
        if (beforeLogOut_) {
            beforeLogOut_();
        }
        const bool up = watch_->up();
        withPortLock([this, up] {
            if (up) {
                ::logOut(crate_->getHandle());
            }
        });
        pasynManager->exceptionDisconnect(portUser_);
    });
}

void PortLink::withPortLock(const std::function<void()> &action)
{
    port_.lock();
    action();
    port_.unlock();
}

void PortLink::lost(const std::string &error)
{
    lostAt_ = driverClock().now();
    lastTryLine_ = 0;
    failedTries_ = 0;
    withPortLock([this, &error] {
        port_.setUIntDigitalParam(connectedParam_, 0, allBits);
        port_.setStringParam(linkErrorParam_, error);
        if (onLost_) {
            onLost_();
        }
        port_.callParamCallbacks();
    });
    drainPasses_ = 0;
    refusedSincePass_ = 0;
    if (pasynManager->queueRequest(lossDrainUser_, asynQueuePriorityLow, 0) != asynSuccess) {
        pasynManager->exceptionDisconnect(portUser_);
    }
    printConsole("Morvane port '" + portName_ + "': link to the crate lost: " + error + "\n");
}

void PortLink::restored(int reconnects)
{
    withPortLock([this, reconnects] {
        port_.setUIntDigitalParam(connectedParam_, 1, allBits);
        port_.setIntegerParam(reconnectsParam_, reconnects);
        port_.callParamCallbacks();
    });
    int wasQueued = 0;
    pasynManager->cancelRequest(lossDrainUser_, &wasQueued);
    draining_ = true;
    pasynManager->exceptionConnect(portUser_);
    if (pasynManager->queueRequest(drainUser_, asynQueuePriorityLow, 0) != asynSuccess) {
        draining_ = false;
    }
    printConsole("Morvane port '" + portName_ + "': link to the crate back after " +
                 secondsText(driverClock().now() - lostAt_) + " s (reconnection " +
                 std::to_string(reconnects) + ")\n");
}

void PortLink::abandoned(const std::string &why)
{
    withPortLock([this, &why] {
        port_.setStringParam(linkErrorParam_, why);
        port_.callParamCallbacks();
    });
    printConsoleError("Morvane port '" + portName_ + "': " + why +
                      "; the port stays disconnected and sends the crate nothing; restart the "
                      "IOC to serve this crate");
}

Reconnection PortLink::reconnect(bool firstTry)
{
    Reconnection result =
        reconnectCrate(*crate_, login_, firstTry,
                       [this](const std::function<void()> &action) { withPortLock(action); });
    if (result.outcome == Reconnection::Outcome::connected && resume_) {
        result = resume_();
        if (result.outcome != Reconnection::Outcome::connected) {
            withPortLock([this] { ::logOut(crate_->getHandle()); });
        }
    }
    if (result.outcome == Reconnection::Outcome::linkDown) {
        ++failedTries_;
        const double now = driverClock().now();
        if (failedTries_ == 1 || now - lastTryLine_ >= triesLinePeriod) {
            lastTryLine_ = now;
            printConsole("Morvane port '" + portName_ +
                         "': reconnection: " + std::to_string(failedTries_) +
                         (failedTries_ == 1 ? " try" : " tries") + " in " +
                         secondsText(now - lostAt_) + " s, the last: " + result.text + "\n");
        }
        withPortLock([this, &result] {
            port_.setStringParam(linkErrorParam_, result.text);
            port_.callParamCallbacks();
        });
    }
    return result;
}

// The first readable system property, or the crate map.
std::pair<int, std::string> PortLink::keepalive()
{
    std::pair<int, std::string> answer{0, ""};
    withPortLock([this, &answer] {
        try {
            for (const auto &p : crate_->getSystemPropertyIntegers()) {
                if (p->getMode() != processMode(writeOnlyMode)) {
                    (void)p->getVal();
                    return;
                }
            }
            for (const auto &p : crate_->getSystemPropertyFloats()) {
                if (p->getMode() != processMode(writeOnlyMode)) {
                    (void)p->getVal();
                    return;
                }
            }
            for (const auto &p : crate_->getSystemPropertyStrings()) {
                if (p->getMode() != processMode(writeOnlyMode)) {
                    (void)p->getVal();
                    return;
                }
            }
            answer.first = readCrateMap(crate_->getHandle()).result;
        } catch (const WrapperError &e) {
            answer = {e.result(), e.what()};
        }
    });
    return answer;
}
