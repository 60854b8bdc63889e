// pvaGroupsSetting.h - the IOC shell command that turns the PV Access groups
// (pvaGroups.h) of the ports configured from now on on or off.
//
// MorvaneSetPvaGroups(1) before MorvaneConfig, like the prefix, gives each
// port configured after it with records one group per channel, until it is
// set again; 0 (the default) turns them off.  Anything but 0 or 1 is
// refused with one line, changes nothing and fails the command in the IOC
// shell (its "on error" handling).
#ifndef MORVANE_PVA_GROUPS_SETTING_H
#define MORVANE_PVA_GROUPS_SETTING_H

// Registers the IOC shell command MorvaneSetPvaGroups.
void registerPvaGroupsCommand();

extern "C" {
int MorvaneSetPvaGroups(const char *onOff);
}

#endif  // MORVANE_PVA_GROUPS_SETTING_H
