// pathSetting.h - the shape of the IOC shell commands that set a path for
// the ports configured after them (the password file, the discovery cache's
// and the screens' directories): one text argument, "" (or none) clears the
// setting, and a setting that cannot be stored is one line on the console.
#ifndef MORVANE_PATH_SETTING_H
#define MORVANE_PATH_SETTING_H

#include <string>

#include <iocsh.h>

class PathSetting {
public:
    // name: the command; argument: its argument's name; usage: its help
    // text; call: what the shell calls (it calls the command's C function).
    PathSetting(const char *name, const char *argument, const char *usage, iocshCallFunc call);
    PathSetting(const PathSetting &) = delete;
    PathSetting &operator=(const PathSetting &) = delete;

    void registerCommand() const;
    // Stores the text (a null one as "") into setting; always 0, as the
    // shell's commands answer.
    int set(const char *text, std::string &setting) const;

private:
    iocshArg argument_;
    const iocshArg *arguments_[1];
    iocshFuncDef definition_;
    iocshCallFunc call_;
};

#endif  // MORVANE_PATH_SETTING_H
