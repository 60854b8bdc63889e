// portSwitches.h - the IOC shell commands that turn a capability on or off
// for the ports configured after them, until set again (portSettings.h):
//   MorvaneSetCrateCommands  the crate commands Kill and ClearAlarm get
//                            records, where the crate lists them
//                            (crateCommand.h)
//   MorvaneSetReadOnly       the port only watches its crate: input records
//                            only, and every write refused at the port
//   MorvaneSetChannelNames   the channels' names, read and written
//                            (channelNames.h)
//   MorvaneSetPvaGroups      one PV Access group per channel (pvaGroups.h)
// Each takes 1 (on) or 0 (off, the default); anything else is refused with
// one line and changes nothing.
#ifndef MORVANE_PORT_SWITCHES_H
#define MORVANE_PORT_SWITCHES_H

#include "portSettings.h"

// Registers the four commands.
void registerPortSwitches();

extern "C" {
int MorvaneSetCrateCommands(const char *on);
int MorvaneSetReadOnly(const char *on);
int MorvaneSetChannelNames(const char *on);
int MorvaneSetPvaGroups(const char *on);
}

#endif  // MORVANE_PORT_SWITCHES_H
