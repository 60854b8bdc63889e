// shellRunner.h - running shell lines and scripts, shared by iocsh(),
// iocshCmd() and the stand-in's controls.
#ifndef EPICSSTANDIN_SHELLRUNNER_H
#define EPICSSTANDIN_SHELLRUNNER_H

#include <iosfwd>
#include <string>

namespace epicsStandin {

// Runs one line; echo shows it (after macro expansion) on stdout, as iocsh
// does for the lines of a script.  Non-zero when the line failed.
int runLine(const std::string &line, bool echo);
// Runs lines until end of input or exit; prompt (may be null) is printed
// before each line.
int runLines(std::istream &in, bool echo, const char *prompt);
// Runs a script file ("< file"); non-zero when it cannot be read.
int runFile(const std::string &path);

// Set by the exit command: stops every script that is running.
void requestExit();

// Marks one top-level use of the shell; the first one clears an earlier exit.
class ShellSession {
public:
    ShellSession();
    ~ShellSession();
    ShellSession(const ShellSession &) = delete;
    ShellSession &operator=(const ShellSession &) = delete;
};

}  // namespace epicsStandin

#endif
