// channelNamesSetting.h - the IOC shell command that gives the ports
// configured from now on their channels' names (channelNames() in
// portSettings.h).
//
// MorvaneSetChannelNames(1) is set before MorvaneConfig, like the prefix,
// and applies to the ports configured after it until it is set again; 0
// turns it off (the default).  Any other value is refused with one line and
// changes nothing.
#ifndef MORVANE_CHANNEL_NAMES_SETTING_H
#define MORVANE_CHANNEL_NAMES_SETTING_H

// Registers the IOC shell command MorvaneSetChannelNames.
void registerChannelNamesCommand();

extern "C" {
// IOC shell command MorvaneSetChannelNames.
int MorvaneSetChannelNames(int on);
}

#endif  // MORVANE_CHANNEL_NAMES_SETTING_H
