#include "Reboot.h"

#include "EventLink.h"

namespace hvsim::detail {

void reboot(State &s, std::size_t crateIndex, Clock::Time at, Clock::Time lasts)
{
    for (Session &session : s.sessions) {
        if (session.crateIndex == crateIndex && session.status == SessionStatus::open) {
            session.status = SessionStatus::lost;
            session.subscriptions.clear();
        }
    }
    closeCrateEventLinks(s, crateIndex);
    s.crates[crateIndex].rebootingUntil = at + lasts;
}

void beginScheduledReboots(State &s)
{
    const Clock::Time now = s.clock.now();
    for (std::size_t i = 0; i < s.crates.size(); ++i) {
        CrateState &crate = s.crates[i];
        if (crate.rebootDue && *crate.rebootDue <= now) {
            // Counts from the due time, not from now: due at 60 s for 30 s, a reboot first noticed
            // at 100 s still loses the sessions, but the crate already answers again.
            reboot(s, i, *crate.rebootDue, crate.rebootLasts);
            crate.rebootDue.reset();
        }
    }
}

bool answering(const State &s, const CrateState &crate)
{
    return crate.reachable && s.clock.now() >= crate.rebootingUntil;
}

}  // namespace hvsim::detail
