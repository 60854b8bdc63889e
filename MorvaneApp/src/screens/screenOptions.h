// screenOptions.h - what a port's screens show that its crate's layout
// cannot tell: records the port loads besides those of its items.
#ifndef MORVANE_SCREEN_OPTIONS_H
#define MORVANE_SCREEN_OPTIONS_H

#include <string>
#include <vector>

struct ScreenOptions {
    // The port loads the status summaries (statusSummary.h): it polls its
    // crate.
    bool summaries = false;
    // Every channel has the records of its name (MorvaneSetChannelNames).
    bool channelNames = false;
    // The port is read-only: input records only, so screens without
    // controls.
    bool readOnly = false;
    // The crate commands the port gave records (crateCommandPlan.h), in
    // their order: "Kill", "ClearAlarm".
    std::vector<std::string> commands;
};

// Takes one command-line option of morvaneScreens ("--summaries",
// "--channel-names", "--read-only", "--crate-commands=Kill,ClearAlarm") into
// options; false for a text that is no such option, or a command that gets
// no record.
bool takeScreenOption(const std::string &argument, ScreenOptions &options);

// The options as the usage line shows them: "[--summaries] [--channel-names]".
std::string screenOptionsUsage();

#endif  // MORVANE_SCREEN_OPTIONS_H
