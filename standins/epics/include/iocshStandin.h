/* iocshStandin.h - the stand-in IOC shell's controls for tests and the
 * stand-in IOC program. */
#ifndef IOCSHSTANDIN_H
#define IOCSHSTANDIN_H

#include <iosfwd>
#include <string>

namespace iocshStandin {

/* Runs every command of a script text, line by line, as iocsh does with a
 * file; returns non-zero if a command was unknown or a line malformed. */
int runScript(const std::string &text);
/* Runs the commands read from a stream; with prompt set, prints "epics> "
 * before each line, without it echoes each line as a script does.  Ends at
 * end of input or at "exit". */
int runInteractive(std::istream &in, bool prompt);
/* True when a command of that name is registered. */
bool hasCommand(const std::string &name);
/* True when the last top-level run (runScript, runInteractive, iocsh,
 * iocshCmd) was ended by "exit"; exit also ends the scripts that included
 * the one it is in. */
bool exitRequested();

}  // namespace iocshStandin

#endif /* IOCSHSTANDIN_H */
