#include "EventLink.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "EventBatches.h"
#include "Noise.h"
#include "Reboot.h"

namespace hvsim::detail {
namespace {

using Lock = std::unique_lock<std::mutex>;

// The session whose connection this is, or null once it is no longer.
Session *owner(State &s, const EventLink &link)
{
    Session *found = session(s, link.handle);
    return found != nullptr && found->events.get() == &link ? found : nullptr;
}

void stopLink(State &s, EventLink &link)
{
    link.stop = true;
    if (link.fd >= 0) {
        ::shutdown(link.fd, SHUT_RDWR);  // wakes a connect or send under way
    }
    if (link.thread.joinable()) {
        s.endedSenders.push_back(std::move(link.thread));
    }
    link.wake.notify_all();
}

// The first point of the batch grid after `now`.
Clock::Time nextOnGrid(Clock::Time due, Clock::Time now, Clock::Time period)
{
    if (now < due) {
        return due;
    }
    return due + period * ((now - due) / period + 1);
}

void queue(EventLink &link, std::vector<std::string> frames)
{
    for (std::string &frame : frames) {
        link.outbox.push_back(std::move(frame));
    }
    if (!frames.empty()) {
        link.wake.notify_all();
    }
}

// The batch of this point of the grid, if its time has come.
void composeDue(State &s, Session &session, EventLink &link, Clock::Time now)
{
    if (now < link.nextBatch) {
        return;
    }
    link.nextBatch = nextOnGrid(link.nextBatch, now, s.eventPeriod);
    queue(link, composeFrames(s, session, link, now, Compose::due));
}

bool connectBack(EventLink &link, Lock &lock)
{
    for (int attempt = 0; attempt < connectTries && !link.stop; ++attempt) {
        if (attempt > 0 && link.wake.wait_for(lock, connectPause, [&] { return link.stop; })) {
            break;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        link.fd = fd;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(link.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        lock.unlock();
        const int result =
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        lock.lock();
        if (result == 0 && !link.stop) {
            link.connected = true;
            return true;
        }
        link.fd = -1;
        ::close(fd);
    }
    return false;
}

bool sendAll(int fd, const std::string &frame)
{
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The sender's thread: connect, then send what is composed; on the real
// clock it also composes the batches as their time comes.
void runSender(std::shared_ptr<EventLink> link)
{
    State &s = state();
    Lock lock(s.mutex);
    bool open = connectBack(*link, lock);
    while (open && !link->stop) {
        if (!link->outbox.empty()) {
            const std::string frame = std::move(link->outbox.front());
            link->outbox.pop_front();
            const int fd = link->fd;
            lock.unlock();
            open = sendAll(fd, frame);
            lock.lock();
            continue;
        }
        Session *session = owner(s, *link);
        if (session == nullptr) {
            break;
        }
        if (s.clock.manual()) {
            link->wake.wait(lock);
            continue;
        }
        const Clock::Time now = s.clock.now();
        if (now >= link->nextBatch) {
            // A reboot the description scheduled ends this connection when its
            // time comes, also when no call on the crate notices it.
            beginScheduledReboots(s);
            if (!link->stop) {
                composeDue(s, *session, *link, now);
            }
            continue;
        }
        link->wake.wait_for(lock, link->nextBatch - now);
    }
    // The connection ends here, whoever ended it.
    if (Session *session = owner(s, *link)) {
        session->events.reset();
    }
    stopLink(s, *link);
    if (link->fd >= 0) {
        ::close(link->fd);
        link->fd = -1;
    }
    auto &links = s.eventLinks;
    links.erase(std::remove(links.begin(), links.end(), link), links.end());
}

}  // namespace

void openEventLink(State &s, Session &session, int handle, int port)
{
    auto link = std::make_shared<EventLink>();
    link->handle = handle;
    link->port = port;
    const Clock::Time now = s.clock.now();
    link->nextBatch = now + s.eventPeriod;
    link->lastTraffic = now;
    link->measurements.seed(s.noiseSeed ? *s.noiseSeed + static_cast<std::uint64_t>(handle) + 1
                                        : randomSeed());
    takeBaselines(s, session, now);
    // The thread takes the mutex first thing, so it sees the link complete.
    try {
        link->thread = std::thread(runSender, link);
    } catch (const std::system_error &) {
        return;  // as a connection given up: the next subscription tries again
    }
    session.events = link;
    s.eventLinks.push_back(link);
}

void closeEventLink(State &s, Session &session)
{
    if (session.events) {
        stopLink(s, *session.events);
        session.events.reset();
    }
}

void closeCrateEventLinks(State &s, std::size_t crateIndex)
{
    for (Session &session : s.sessions) {
        if (session.crateIndex == crateIndex) {
            closeEventLink(s, session);
        }
    }
}

void closeAllEventLinks(State &s)
{
    for (Session &session : s.sessions) {
        closeEventLink(s, session);
    }
}

void eventClockMoved(State &s)
{
    const Clock::Time now = s.clock.now();
    for (Session &session : s.sessions) {
        if (!session.events) {
            continue;
        }
        if (s.clock.manual()) {
            composeDue(s, session, *session.events, now);
        } else {
            session.events->wake.notify_all();
        }
    }
}

void composeEventsNow(State &s, std::size_t crateIndex, bool keepAliveOnly)
{
    const Clock::Time now = s.clock.now();
    for (Session &session : s.sessions) {
        if (session.crateIndex == crateIndex && session.events) {
            queue(*session.events,
                  composeFrames(s, session, *session.events, now,
                                keepAliveOnly ? Compose::keepAlive : Compose::changesOrKeepAlive));
        }
    }
}

void publishChannelName(State &s, std::size_t crateIndex, int slot, int channel,
                        const std::string &name)
{
    for (Session &session : s.sessions) {
        if (session.crateIndex != crateIndex || !session.events) {
            continue;
        }
        const auto &items = session.subscriptions;
        const bool watched = std::any_of(items.begin(), items.end(), [&](const auto &entry) {
            return entry.first.board == slot && entry.first.channel == channel;
        });
        if (watched) {
            WireEvent event;
            event.type = 0;  // PARAMETER
            event.handle = session.events->handle;
            event.board = slot;
            event.channel = channel;
            event.item = "Name";
            event.value.kind = ValueKind::text;
            event.value.text = name;
            session.events->pending.push_back(std::move(event));
        }
    }
}

void joinEndedSenders()
{
    State &s = state();
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        ended.swap(s.endedSenders);
    }
    for (std::thread &thread : ended) {
        thread.join();
    }
}

}  // namespace hvsim::detail
