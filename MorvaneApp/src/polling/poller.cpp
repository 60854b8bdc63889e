// poller.cpp - the bulk reads of one port's cycle, its thread, and the
// pollers of the process started and stopped with the IOC.
#include "poller.h"

#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <epicsTime.h>

#include "console.h"
#include "crateSession.h"
#include "iocRunRegistry.h"
#include "listReads.h"
#include "portLock.h"

namespace {

constexpr epicsUInt32 allBits = 0xFFFFFFFF;

// Start-up read the crate before any write was sent.
constexpr WriteGenerations::Generation startupGeneration = 0;

double secondsSince(epicsUInt64 start)
{
    return static_cast<double>(epicsMonotonicGet() - start) * 1e-9;
}

}  // namespace

Poller::Poller(asynPortDriver &port, CrateHandle handle, double period, PollPlan plan,
               PollHealth health)
    : port_(port), handle_(handle), period_(period), plan_(std::move(plan)), health_(health)
{
    plan_.addTo(values_);
}

Poller::~Poller()
{
    stop();
}

bool Poller::polls(int index) const
{
    return plan_.polls(index) || summaries_.holds(index);
}

void Poller::summarize(StatusSummaries summaries)
{
    summaries_ = std::move(summaries);
    summaries_.addTo(values_);
}

void Poller::statusWordsChanged(const std::vector<size_t> &slots)
{
    summaries_.statusWordsChanged(values_, slots);
}

PolledValues &Poller::values()
{
    return values_;
}

const PolledValues &Poller::values() const
{
    return values_;
}

void Poller::runCycle()
{
    (void)cycle(nullptr);
}

bool Poller::readAll()
{
    return cycle(nullptr, true);
}

void Poller::runFirstCycle(const CrateReadings &readings)
{
    (void)cycle(&readings);
}

void Poller::pollOnly(std::shared_ptr<const std::set<int>> items)
{
    std::lock_guard<std::mutex> cycle(cycleMutex_);
    only_ = std::move(items);
}

bool Poller::selected(int index) const
{
    return only_ == nullptr || only_->count(index) != 0;
}

bool Poller::selected(const List &list) const
{
    for (const PolledItem &item : list.items) {
        if (selected(item.index)) {
            return true;
        }
    }
    return false;
}

bool Poller::cycle(const CrateReadings *startup, bool whole)
{
    std::lock_guard<std::mutex> cycle(cycleMutex_);
    const epicsUInt64 start = epicsMonotonicGet();
    failedCalls_ = 0;
    if (!whole && link_ != nullptr && !link_->up()) {
        return false;
    }
    if (!whole && only_ != nullptr && only_->empty()) {
        return true;
    }
    const auto read = [this, whole](const List &list) { return whole || selected(list); };
    bool linkUp = true;
    const auto &channelLists = plan_.lists.channelLists();
    for (auto entry = channelLists.begin(); linkUp && entry != channelLists.end(); ++entry) {
        const auto &[slot, param] = entry->first;
        if (!read(entry->second)) {
            continue;
        }
        linkUp = takeReadings(startup, param, entry->second,
                              [slot = slot](uint16_t channel) {
                                  return std::make_pair(slot, static_cast<size_t>(channel));
                              }) ||
                 readChannelParameter(slot, param, entry->second);
        const auto next = std::next(entry);
        if (next == channelLists.end() || next->first.first != slot) {
            deliverBoard(slot);
        }
    }
    const auto &boardLists = plan_.lists.boardLists();
    for (auto entry = boardLists.begin(); linkUp && entry != boardLists.end(); ++entry) {
        if (!read(entry->second)) {
            continue;
        }
        linkUp = takeReadings(startup, entry->first, entry->second,
                              [](uint16_t slot) {
                                  return std::make_pair(static_cast<size_t>(slot),
                                                        CrateReadings::boardLevel);
                              }) ||
                 readBoardParameter(entry->first, entry->second);
    }
    for (auto entry = plan_.systemProperties.begin();
         linkUp && entry != plan_.systemProperties.end(); ++entry) {
        if (whole || selected(entry->index)) {
            linkUp = readSystemProperty(*entry);
        }
    }
    deliverChanges();
    const double duration = secondsSince(start);
    if (duration > period_) {
        ++overruns_;
    }
    PortLock lock(port_);
    port_.setDoubleParam(health_.cycleSeconds, duration);
    port_.setIntegerParam(health_.overruns, overruns_);
    port_.setIntegerParam(health_.failedCalls, failedCalls_);
    if (linkUp && (link_ == nullptr || link_->up()) && afterGoodCycle_) {
        afterGoodCycle_();
    }
    port_.callParamCallbacks();
    return linkUp;
}

void Poller::deliverChanges()
{
    PortLock lock(port_);
    values_.deliver(port_);
}

void Poller::deliverBoard(size_t slot)
{
    PortLock lock(port_);
    summaries_.statusWordsChanged(values_, {slot});
    values_.deliver(port_);
}

template <typename PlaceOf>
bool Poller::takeReadings(const CrateReadings *startup, const std::string &param, const List &list,
                          PlaceOf &&placeOf)
{
    if (startup == nullptr) {
        return false;
    }
    std::vector<uint32_t> words;
    words.reserve(list.places.size());
    for (const uint16_t place : list.places) {
        const auto [slot, channel] = placeOf(place);
        const std::optional<uint32_t> word = startup->find<uint32_t>(slot, channel, param);
        if (!word) {
            return false;
        }
        words.push_back(*word);
    }
    PortLock lock(port_);
    for (size_t i = 0; i < words.size(); ++i) {
        store(list.items[i], words[i], startupGeneration);
    }
    return true;
}

bool Poller::readChannelParameter(size_t slot, const std::string &param, const List &list)
{
    return readList(list, [&](const std::vector<uint16_t> &channels, ListValues &values) {
        return readChannelList(handle_, slot, param, channels, values);
    });
}

bool Poller::readBoardParameter(const std::string &param, const List &list)
{
    return readList(list, [&](const std::vector<uint16_t> &slots, ListValues &values) {
        return readBoardList(handle_, slots, param, values);
    });
}

// One list call over all places; when the crate refuses it, one call per
// place, so that only a place the crate refuses gets an error status.
template <typename Read> bool Poller::readList(const List &list, Read &&read)
{
    const size_t n = list.places.size();
    {
        ListValues values(n);
        PortLock lock(port_);
        const WriteGenerations::Generation start = writes_.readStarts();
        const int result = read(list.places, values);
        if (result == 0) {
            for (size_t i = 0; i < n; ++i) {
                store(list.items[i], values.word(i), start);
            }
            return linkAnswered(result);
        }
        ++failedCalls_;
        if (!linkAnswered(result)) {
            return false;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        ListValues value(1);
        PortLock lock(port_);
        const WriteGenerations::Generation start = writes_.readStarts();
        const int result = read({list.places[i]}, value);
        if (result == 0) {
            store(list.items[i], value.word(0), start);
        } else {
            ++failedCalls_;
            fail(list.items[i]);
        }
        if (!linkAnswered(result)) {
            return false;
        }
    }
    return true;
}

bool Poller::readSystemProperty(const PollPlan::Property &property)
{
    PortLock lock(port_);
    int result = 0;
    try {
        property.read(values_);
        values_.setStatus(property.index, asynSuccess);
        if (noteReads_) {
            writes_.noteWrite(property.index);
        }
    } catch (const WrapperError &e) {
        ++failedCalls_;
        result = e.result();
        values_.setStatus(property.index, asynError);
    } catch (const std::runtime_error &) {
        ++failedCalls_;
        values_.setStatus(property.index, asynError);
    }
    return linkAnswered(result);
}

void Poller::watchLink(PortLink *link)
{
    link_ = link;
}

void Poller::noteWrite(int index)
{
    writes_.noteWrite(index);
}

void Poller::noteReads()
{
    noteReads_ = true;
}

const WriteGenerations &Poller::writes() const
{
    return writes_;
}

void Poller::afterGoodCycle(std::function<void()> action)
{
    afterGoodCycle_ = std::move(action);
}

bool Poller::linkAnswered(int result)
{
    if (link_ == nullptr) {
        return true;
    }
    if (result == 0) {
        link_->noteTraffic();
        return true;
    }
    link_->noteFailure(result, "poll read: " + wrapperErrorText(handle_) + " (num. " +
                                   std::to_string(result) + ")");
    return link_->up();
}

void Poller::markAllFailed()
{
    for (const auto &entry : plan_.lists.channelLists()) {
        for (const PolledItem &item : entry.second.items) {
            fail(item);
        }
    }
    for (const auto &entry : plan_.lists.boardLists()) {
        for (const PolledItem &item : entry.second.items) {
            fail(item);
        }
    }
    for (const PollPlan::Property &property : plan_.systemProperties) {
        values_.setStatus(property.index, asynError);
    }
    summaries_.allStatusWordsChanged(values_);
    values_.deliver(port_);
}

// With the port lock held.
void Poller::store(const PolledItem &item, uint32_t bits, WriteGenerations::Generation start)
{
    const int index = item.index;
    if (writes_.writtenSince(index, start)) {
        return;
    }
    switch (item.kind) {
    case PolledValues::Kind::float64:
        values_.setFloat64(index, static_cast<double>(wordAsFloat(bits)));
        break;
    case PolledValues::Kind::uint32Digital:
        values_.setUInt32(index, bits, allBits, 0);
        break;
    case PolledValues::Kind::int32:
        values_.setInt32(index, static_cast<epicsInt32>(bits));
        break;
    case PolledValues::Kind::octet:
    case PolledValues::Kind::none:
        break;
    }
    values_.setStatus(index, asynSuccess);
    if (noteReads_) {
        writes_.noteWrite(index);
    }
}

// With the port lock held.  An item never read yet gets the value 0, so
// that its records are called back with the error.
void Poller::fail(const PolledItem &item)
{
    const int index = item.index;
    if (!values_.defined(index)) {
        switch (item.kind) {
        case PolledValues::Kind::float64:
            values_.setFloat64(index, 0.0);
            break;
        case PolledValues::Kind::uint32Digital:
            values_.setUInt32(index, 0, allBits, 0);
            break;
        case PolledValues::Kind::int32:
            values_.setInt32(index, 0);
            break;
        case PolledValues::Kind::octet:
        case PolledValues::Kind::none:
            break;
        }
    }
    values_.setStatus(index, asynError);
}

void Poller::start()
{
    if (running_.exchange(true)) {
        return;
    }
    announceAll();
    epicsThreadOpts options = EPICS_THREAD_OPTS_INIT;
    options.joinable = 1;
    options.priority = epicsThreadPriorityMedium;
    options.stackSize = epicsThreadGetStackSize(epicsThreadStackMedium);
    thread_ = epicsThreadCreateOpt("MorvanePoll", &Poller::threadMain, this, &options);
    if (thread_ == nullptr) {
        running_ = false;
        printConsoleError("Morvane poller: the thread could not be started; no polling");
    }
}

// The health parameters are asyn's: the library calls them back once the
// IOC accepts interrupts.
void Poller::announceAll()
{
    PortLock lock(port_);
    values_.announceAll();
    values_.deliver(port_);
}

void Poller::stop()
{
    if (!running_.exchange(false)) {
        return;
    }
    stopEvent_.signal();
    epicsThreadMustJoin(thread_);
    thread_ = nullptr;
    // A thread stopped inside a cycle leaves without waiting on the event:
    // the signal must not end the next thread at once.
    stopEvent_.tryWait();
}

bool Poller::running() const
{
    return running_;
}

void Poller::threadMain(void *poller)
{
    static_cast<Poller *>(poller)->runThread();
}

// The first cycle ran when the poller was made: the thread waits a period
// first.  A cycle longer than the period is followed by the next at once.
void Poller::runThread()
{
    epicsUInt64 cycleStart = epicsMonotonicGet();
    while (running_) {
        const double remaining = period_ - secondsSince(cycleStart);
        const bool stopped = remaining > 0 ? stopEvent_.wait(remaining) : stopEvent_.tryWait();
        if (stopped || !running_) {
            return;
        }
        cycleStart = epicsMonotonicGet();
        runCycle();
    }
}

void registerPoller(const std::string &portName, std::shared_ptr<Poller> poller)
{
    IocRunRegistry<Poller>::add(portName, std::move(poller));
}

std::shared_ptr<Poller> findPoller(const std::string &portName)
{
    return IocRunRegistry<Poller>::find(portName);
}
