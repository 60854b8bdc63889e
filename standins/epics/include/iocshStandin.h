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
 * before each line.  Ends at end of input or at "exit". */
int runInteractive(std::istream &in, bool prompt);
/* True when a command of that name is registered. */
bool hasCommand(const std::string &name);

}  // namespace iocshStandin

#endif /* IOCSHSTANDIN_H */
