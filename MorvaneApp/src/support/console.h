// console.h - the module's lines on the IOC's console.
#ifndef MORVANE_CONSOLE_H
#define MORVANE_CONSOLE_H

#include <cstddef>
#include <string>

// Prints "function '<f>' : <s>" and a line feed on standard output (printf).
void printMessage(const std::string &f, const std::string &s);

// Console text through the IOC shell's standard output and standard error
// (epicsStdio), so that "cmd > file" in the shell takes it; each flushed.
void printConsole(const std::string &text);
void printConsoleError(const std::string &line);

// "1 channel", "2 channels": a count with its noun.
std::string countText(size_t count, const std::string &noun);

// "1 s", "0.5 s", "86400 s": a period as printf's %g shows it, with its unit.
std::string periodText(double seconds);

#endif  // MORVANE_CONSOLE_H
