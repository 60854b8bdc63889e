// eventPortsCommand.h - the IOC shell command that sets the local TCP ports
// of the event servers of the ports configured from now on, and so turns
// event mode on for them (eventPorts() in portSettings.h).
//
// MorvaneSetEventPorts(first, last) is set before MorvaneConfig, like the
// poll period; (0, 0) turns event mode off (the default).  The vendor's
// library takes the port as a short: a range outside 1024 to 32767, or with
// its first port after its last, is refused with one line and changes
// nothing.
#ifndef MORVANE_EVENT_PORTS_COMMAND_H
#define MORVANE_EVENT_PORTS_COMMAND_H

#include <optional>
#include <string>

#include "portSettings.h"

constexpr int lowestEventPort = 1024;
constexpr int highestEventPort = 32767;

// The range (first, last) gives, or nullopt with the reason in problem.
std::optional<EventPorts> checkEventPorts(int first, int last, std::string &problem);

// Registers the IOC shell command MorvaneSetEventPorts.
void registerEventPortsCommand();

extern "C" {
// IOC shell command MorvaneSetEventPorts.
int MorvaneSetEventPorts(int first, int last);
}

#endif  // MORVANE_EVENT_PORTS_COMMAND_H
