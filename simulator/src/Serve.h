// The path of every wrapper call that names a handle: record the call, refuse
// an unknown handle, a lost session, an unreachable crate or an injected
// fault, else let the call's own body answer; the answer's text becomes the
// handle's error text.
#ifndef HVSIM_SERVE_H
#define HVSIM_SERVE_H

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Answers.h"
#include "SimState.h"

namespace hvsim::detail {

// With the mutex held.  `describe(crate, call)` may complete the recorded
// call (a Set call's value); `body(crate)` returns the answer.
template <typename Describe, typename Body>
int serveLocked(State &s, Request request, Describe describe, Body body)
{
    const int handle = request.call.handle;
    const Session *known = session(s, handle);
    if (known == nullptr) {
        record(s, request.call);
        return resultNotLoggedIn;
    }
    CrateState &crate = s.crates[known->crateIndex];
    describe(crate, request.call);
    record(s, request.call);
    const std::optional<Answer> refusal = refusedOnTheWay(s, *known, crate, request);
    const Answer answer = refusal ? *refusal : body(crate);
    setHandleText(s, handle, answer.text);
    return answer.result;
}

// Waits the link's latency first, without the mutex, so that calls on
// several crates overlap as they do over a network; a list call waits for
// each of its values.
template <typename Describe, typename Body>
int serve(Request request, Describe describe, Body body)
{
    State &s = state();
    waitForTheLink(s, request.call.count);
    std::lock_guard<std::mutex> lock(s.mutex);
    catchUp(s);
    return serveLocked(s, std::move(request), describe, body);
}

template <typename Body>
int serve(Request request, Body body)
{
    return serve(std::move(request), [](const CrateState &, Call &) {}, body);
}

}  // namespace hvsim::detail

#endif  // HVSIM_SERVE_H
