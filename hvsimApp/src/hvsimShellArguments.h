// hvsimShellArguments.h - reading the words of the simulator's IOC shell
// commands, and the one line a refused command prints.
#ifndef HVSIM_SHELL_ARGUMENTS_H
#define HVSIM_SHELL_ARGUMENTS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace hvsimShell {

// The message on the shell's standard error, after what went to its output.
void complain(const std::string &message);

// Whether an argument was typed: not left out, not empty.
bool given(const char *word);

// A number of seconds as strtod reads it, whole word, finite.
std::optional<double> parseSeconds(const std::string &word);

// A whole number in decimal digits only (no sign, no blanks), at most `largest`.
std::optional<std::uint64_t> parseWholeNumber(const std::string &word, std::uint64_t largest);

// A crate index: decimal digits only.
std::optional<std::size_t> parseCrateIndex(const std::string &word);

}  // namespace hvsimShell

#endif  // HVSIM_SHELL_ARGUMENTS_H
