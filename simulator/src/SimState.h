// The simulator's whole state: the crates it serves, the open handles, the
// error text of each handle and the calls recorded.  One mutex guards it all;
// every wrapper call and every fixture function holds it while it runs.
#ifndef HVSIM_SIMSTATE_H
#define HVSIM_SIMSTATE_H

#include <array>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "hvsim/Simulator.h"

namespace hvsim::detail {

struct CrateState {
    CrateDescription description;   // live values; faults count their remaining times
    bool reachable = true;
    std::vector<RawAnswer> rawAnswers;
};

struct Session {
    std::size_t crateIndex = 0;
    bool open = false;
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
};

// The one state, created on first use and never destroyed.
State &state();

// With the mutex held: serve HVSIM_CRATE (or the default crate) if nothing is
// served yet.
void ensureLoaded(State &s);

// With the mutex held: serve these crates from now on, forgetting handles,
// calls and buffers.
void serveCrates(State &s, std::vector<CrateDescription> crates);

void record(State &s, const Call &call);
void setText(ErrorText &text, const std::string &message);
void setHandleText(State &s, int handle, const std::string &message);

// The open session of a handle, or null.
Session *session(State &s, int handle);

// With the mutex held: the crate of that index, or std::runtime_error.
CrateState &crateAt(State &s, std::size_t crateIndex);

}  // namespace hvsim::detail

#endif  // HVSIM_SIMSTATE_H
