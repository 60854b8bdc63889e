// pollPeriod.h - the IOC shell command that sets the poll period of the
// ports configured from now on (pollPeriod() in portSettings.h).
//
// MorvaneSetPollPeriod(seconds) is set before MorvaneConfig, like the
// prefix, and applies to the ports configured after it until it is set
// again; 0 turns poll mode off (the default).  A text that is no number, a
// negative or not finite number, or a period outside the range below is
// refused with one line, changes nothing and fails the command in the IOC
// shell (its "on error" handling).
#ifndef MORVANE_POLL_PERIOD_H
#define MORVANE_POLL_PERIOD_H

#include <optional>
#include <string>

#include "portSettings.h"

// The periods a port may poll at: a shorter one keeps a core busy counting
// overruns, and one longer than a day is taken for a slip of the unit.
constexpr double shortestPollPeriod = 0.01;
constexpr double longestPollPeriod = 86400;

// The period a text gives, or nullopt with the reason in problem.
std::optional<double> parsePollPeriod(const char *text, std::string &problem);

// Registers the IOC shell command MorvaneSetPollPeriod.
void registerPollPeriodCommand();

extern "C" {
// IOC shell command MorvaneSetPollPeriod; a null text changes nothing.
int MorvaneSetPollPeriod(const char *seconds);
}

#endif  // MORVANE_POLL_PERIOD_H
