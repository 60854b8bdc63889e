// portSettings.h - what the ports configured from now on take: the IOC
// shell's setting commands (shell/) write it before MorvaneConfig, and each
// port copies what it needs while it is configured, on the shell's thread.
#ifndef MORVANE_PORT_SETTINGS_H
#define MORVANE_PORT_SETTINGS_H

#include <string>

#include "eventListener.h"

struct PortSettings {
    // Record-name prefix; empty: no records.
    std::string epicsPrefix;
    // Seconds between poll cycles; 0: no poll mode.
    double pollPeriod = 0;
    // Where the discovery cache is kept; empty: none.
    std::string discoveryCacheDirectory;
    // Where the operator screens are written; empty: none.
    std::string screenDirectory;
    // One PV Access group per channel (pvaGroups.h).
    bool pvaGroups = false;
    // The channels' names are read and served.
    bool channelNames = false;
    // The crate commands Kill and ClearAlarm get records.
    bool crateCommands = false;
    // The port only watches its crate: no output records, every write
    // refused.
    bool readOnly = false;
    // The local TCP ports of event servers; none: no event mode.
    EventPorts eventPorts;
};

PortSettings &nextPortSettings();

// The settings one at a time, as the driver and the tests read them.
double pollPeriod();
const std::string &discoveryCacheDirectory();
const std::string &screenDirectory();
bool channelNames();
const EventPorts &eventPorts();

#endif  // MORVANE_PORT_SETTINGS_H
