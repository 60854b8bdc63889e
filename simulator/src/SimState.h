// The simulator's whole state: the crates it serves, the open handles, the
// error text of each handle and the calls recorded.  One mutex guards it all;
// every wrapper call and every fixture function holds it while it runs.
#ifndef HVSIM_SIMSTATE_H
#define HVSIM_SIMSTATE_H

#include <array>
#include <atomic>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "EventItems.h"
#include "LiveModel.h"
#include "hvsim/Simulator.h"

namespace hvsim::detail {

struct CrateState {
    CrateDescription description;   // live values; faults count their remaining times
    bool reachable = true;          // setReachable
    Clock::Time rebootingUntil = Clock::Time::min();
    // The description's reboot while it has not begun: when, and how long.
    std::optional<Clock::Time> rebootDue;
    Clock::Time rebootLasts{0};
    std::vector<RawAnswer> rawAnswers;
    // Live crates only: the model of each channel, indexed by slot, then channel.
    std::vector<std::vector<ChannelModel>> channelModels;
};

// A handle's session: open from its log-in; lost when the crate reboots;
// released by CAENHV_DeinitSystem (the handle is then unknown).
enum class SessionStatus { open, lost, released };

struct EventLink;

struct Session {
    std::size_t crateIndex = 0;
    SessionStatus status = SessionStatus::open;
    int systemType = -1;  // as the log-in named it
    Subscriptions subscriptions;
    unsigned subscribedCount = 0;  // the ordinals given so far
    std::shared_ptr<EventLink> events;  // the connection to the event port, if any
};

// CAENHV_GetError hands out pointers into these texts, so they never move.
using ErrorText = std::array<char, 1024>;

struct State {
    std::mutex mutex;
    bool loaded = false;
    std::string loadError;          // why the HVSIM_CRATE file could not be served
    std::vector<CrateState> crates;
    std::vector<Session> sessions;  // indexed by handle
    std::deque<ErrorText> errorTexts;  // indexed by handle; never shrinks
    ErrorText loginError{};         // text of the last failed log-in
    std::deque<Call> calls;
    bool recordCalls = true;        // off: calls() stays as it is
    Clock clock;
    // Read without the mutex: every wrapper call waits this long first.
    std::atomic<std::int64_t> latencyMicroseconds{0};
    // ... and this long more for each value it carries.
    std::atomic<std::int64_t> latencyPerValueMicroseconds{0};
    // The noise on readings (see Noise.h): the crate-wide amplitude, the
    // seed its draws start from (none: a random one) and the draws.
    double noiseAmplitude = 0;
    std::optional<std::uint64_t> noiseSeed;
    std::mt19937_64 noiseDraws;
    // The event senders whose threads still run, and the threads of those
    // that ended, to be joined without the mutex (joinEndedSenders).
    std::vector<std::shared_ptr<EventLink>> eventLinks;
    std::vector<std::thread> endedSenders;
    Clock::Time eventPeriod = std::chrono::milliseconds(100);
    Clock::Time eventKeepAlive = std::chrono::seconds(5);
};

// The one state, created on first use and never destroyed.
State &state();

// The clock, the latency, the noise and the event timing as the environment
// sets them (HVSIM_CLOCK, HVSIM_LATENCY_US, HVSIM_LATENCY_PER_VALUE_US,
// HVSIM_NOISE, HVSIM_NOISE_SEED, HVSIM_EVENT_PERIOD_MS,
// HVSIM_EVENT_KEEPALIVE_S), with the mutex held.
void applyEnvironment(State &s);

// Without the mutex: the wait of every wrapper call but CAENHV_GetError, like
// a round trip over the network, and the cost of each of the values it
// carries.
void waitForTheLink(const State &s, int values = 1);

// With the mutex held: serve HVSIM_CRATE (or the default crate) if nothing is
// served yet.
void ensureLoaded(State &s);

// With the mutex held, first thing in every wrapper and fixture call:
// ensureLoaded, then begin the scheduled reboots whose time has come.
void catchUp(State &s);

// With the mutex held: serve these crates from now on, forgetting handles,
// calls and buffers and closing every event connection; the noise's draws
// start again.
void serveCrates(State &s, std::vector<CrateDescription> crates);

void record(State &s, const Call &call);
void setText(ErrorText &text, const std::string &message);
void setHandleText(State &s, int handle, const std::string &message);

// The session of a handle that a log-in gave and CAENHV_DeinitSystem has not
// released (open or lost), or null.
Session *session(State &s, int handle);

// With the mutex held: bring the live model of these channels (of every
// channel) up to the clock's time; nothing on a crate that is not live.
void bringUpToDate(State &s, CrateState &crate, int slot, const std::vector<int> &channels);
void bringUpToDate(State &s, CrateState &crate);

// With the mutex held: the crate of that index, or std::runtime_error.
CrateState &crateAt(State &s, std::size_t crateIndex);

}  // namespace hvsim::detail

#endif  // HVSIM_SIMSTATE_H
