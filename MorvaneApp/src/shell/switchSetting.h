// switchSetting.h - the shape of the IOC shell commands that turn something
// on or off for the ports configured after them (crate commands, read-only
// ports, channel names, PV Access groups): one argument, 1 for on and 0 for off; anything else, or none, is
// refused with one line, the setting stays as it was and the command fails
// in the shell (so that a snippet's "on error break" ends there).
#ifndef MORVANE_SWITCH_SETTING_H
#define MORVANE_SWITCH_SETTING_H

#include <optional>
#include <string>

#include <iocsh.h>

// 1 gives true, 0 false; nullopt, with the reason in problem, for any other
// text or none.
std::optional<bool> parseSwitch(const char *text, std::string &problem);

class SwitchSetting {
public:
    // name: the command; usage: its help text; call: what the shell calls
    // (it calls the command's C function).
    SwitchSetting(const char *name, const char *usage, iocshCallFunc call);
    SwitchSetting(const SwitchSetting &) = delete;
    SwitchSetting &operator=(const SwitchSetting &) = delete;

    void registerCommand() const;
    // Stores the switch the text gives into setting and answers 0, or says
    // why not and answers the shell's error.
    int set(const char *text, bool &setting) const;

private:
    iocshArg argument_;
    const iocshArg *arguments_[1];
    iocshFuncDef definition_;
    iocshCallFunc call_;
};

#endif  // MORVANE_SWITCH_SETTING_H
