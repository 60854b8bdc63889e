// A session's event connection: the crate connects to the client's event
// port from a thread of its own and sends the frames composed for the
// session (EventBatches.h).  The state's mutex guards every member; the
// thread holds it except while it connects, sends or waits.
#ifndef HVSIM_EVENTLINK_H
#define HVSIM_EVENTLINK_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EventWire.h"
#include "SimState.h"

namespace hvsim::detail {

struct EventLink {
    int handle = -1;
    int port = 0;
    std::thread thread;
    int fd = -1;             // the socket, closed by the thread only
    bool stop = false;       // the connection is closed: the thread ends
    bool connected = false;
    std::condition_variable wake;
    std::deque<std::string> outbox;   // frames composed, not yet sent
    std::vector<WireEvent> pending;   // events for the next frame beyond the changes
    Clock::Time nextBatch{0};         // on the simulator's clock
    Clock::Time lastTraffic{0};       // the last frame composed
    std::mt19937_64 measurements;     // the noise of the measurements sent
};

// How the crate connects back: this many tries, this far apart; then the
// connection is given up and the session's next successful subscription
// tries again.
constexpr int connectTries = 5;
constexpr std::chrono::milliseconds connectPause{100};

// With the mutex held: the session's connection to 127.0.0.1:port begins,
// every subscribed item taking its value now as sent.  Without a thread to
// spare it is given up at once, like a connection refused.
void openEventLink(State &s, Session &session, int handle, int port);

// With the mutex held: closes the session's connection (its thread ends and
// waits for joinEndedSenders).
void closeEventLink(State &s, Session &session);
void closeCrateEventLinks(State &s, std::size_t crateIndex);
void closeAllEventLinks(State &s);

// With the mutex held, after the clock moved or changed: on the manual
// clock the batch due is composed at once; on the real clock the senders
// wake to see the new time.
void eventClockMoved(State &s);

// With the mutex held: every connection of the crate composes its frame
// now; keepAliveOnly: a keep-alive, the changes waiting.
void composeEventsNow(State &s, std::size_t crateIndex, bool keepAliveOnly);

// With the mutex held: a channel's new name goes out as a PARAMETER event of
// item "Name" (its text in StringValue) to every connection whose session
// has subscribed an item of that channel; sent with the next frame.
void publishChannelName(State &s, std::size_t crateIndex, int slot, int channel,
                        const std::string &name);

// Without the mutex: joins the threads of the connections that ended.
void joinEndedSenders();

}  // namespace hvsim::detail

#endif  // HVSIM_EVENTLINK_H
