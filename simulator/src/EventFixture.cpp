// The hvsim:: functions of the crates' event streams.
#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

#include "EventLink.h"
#include "SimState.h"

namespace hvsim {
namespace {

using detail::State;

template <typename Action>
auto withState(Action action)
{
    State &s = detail::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    detail::catchUp(s);
    return action(s);
}

constexpr std::chrono::milliseconds longestEventTime = std::chrono::hours(1);

void checkEventTime(std::chrono::milliseconds time, const char *what)
{
    if (time.count() < 1 || time > longestEventTime) {
        throw std::invalid_argument(std::string("hvsim: ") + what + " is 1 ms to 1 h, not " +
                                    std::to_string(time.count()) + " ms");
    }
}

}  // namespace

void setEventPeriod(std::chrono::milliseconds period)
{
    checkEventTime(period, "an event period");
    withState([&](State &s) {
        s.eventPeriod = period;
        return 0;
    });
}

std::chrono::milliseconds eventPeriod()
{
    return withState([](State &s) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(s.eventPeriod);
    });
}

void setEventKeepAlive(std::chrono::milliseconds after)
{
    checkEventTime(after, "a keep-alive time");
    withState([&](State &s) {
        s.eventKeepAlive = after;
        return 0;
    });
}

std::chrono::milliseconds eventKeepAlive()
{
    return withState([](State &s) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(s.eventKeepAlive);
    });
}

void sendEventsNow(std::size_t crateIndex)
{
    withState([&](State &s) {
        detail::crateAt(s, crateIndex);
        detail::composeEventsNow(s, crateIndex, false);
        return 0;
    });
}

void sendKeepAliveNow(std::size_t crateIndex)
{
    withState([&](State &s) {
        detail::crateAt(s, crateIndex);
        detail::composeEventsNow(s, crateIndex, true);
        return 0;
    });
}

void addEventFault(const EventFault &fault, std::size_t crateIndex)
{
    withState([&](State &s) {
        detail::crateAt(s, crateIndex).description.eventFaults.push_back(fault);
        return 0;
    });
}

void clearEventFaults()
{
    withState([](State &s) {
        for (detail::CrateState &crate : s.crates) {
            crate.description.eventFaults.clear();
        }
        return 0;
    });
}

void clearEventFaults(std::size_t crateIndex)
{
    withState([&](State &s) {
        detail::crateAt(s, crateIndex).description.eventFaults.clear();
        return 0;
    });
}

std::vector<SubscribedItem> subscriptions(int handle)
{
    return withState([&](State &s) {
        std::vector<SubscribedItem> items;
        if (const detail::Session *session = detail::session(s, handle)) {
            for (const auto &entry : session->subscriptions) {
                items.push_back({entry.first.board, entry.first.channel, entry.first.name});
            }
        }
        return items;
    });
}

std::size_t eventThreads()
{
    detail::joinEndedSenders();
    return withState([](State &s) { return s.eventLinks.size(); });
}

std::size_t eventSockets()
{
    detail::joinEndedSenders();
    return withState([](State &s) {
        return static_cast<std::size_t>(
            std::count_if(s.eventLinks.begin(), s.eventLinks.end(),
                          [](const auto &link) { return link->fd >= 0; }));
    });
}

}  // namespace hvsim
