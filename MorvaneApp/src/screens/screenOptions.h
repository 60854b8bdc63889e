// screenOptions.h - what a port's screens show that its crate's layout
// cannot tell: records the port loads besides those of its items.
#ifndef MORVANE_SCREEN_OPTIONS_H
#define MORVANE_SCREEN_OPTIONS_H

#include <string>

struct ScreenOptions {
    // The port loads the status summaries (statusSummary.h): it polls its
    // crate.
    bool summaries = false;
    // Every channel has the records of its name (MorvaneSetChannelNames).
    bool channelNames = false;
};

// Takes one command-line option of morvaneScreens ("--summaries",
// "--channel-names") into
// options; false for a text that is no such option.
bool takeScreenOption(const std::string &argument, ScreenOptions &options);

// The options as the usage line shows them: "[--summaries] [--channel-names]".
std::string screenOptionsUsage();

#endif  // MORVANE_SCREEN_OPTIONS_H
