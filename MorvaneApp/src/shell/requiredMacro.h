// requiredMacro.h - the IOC shell command with which a script of the module
// (iocsh/morvane.iocsh) refuses to go on without a macro it needs.
//
// MorvaneRequireMacro(name, value), called as
//   MorvaneRequireMacro("PREFIX", "$(PREFIX=)")
// does nothing when value is not empty; else it prints one line naming the
// macro and fails the command, which ends a script under "on error break"
// before anything after it runs.
#ifndef MORVANE_REQUIRED_MACRO_H
#define MORVANE_REQUIRED_MACRO_H

// Registers the IOC shell command MorvaneRequireMacro.
void registerRequiredMacroCommand();

extern "C" {
// 0 when value holds something; else 1, after the line.
int MorvaneRequireMacro(const char *name, const char *value);
}

#endif  // MORVANE_REQUIRED_MACRO_H
