// macros.h - macro references ($(NAME), ${NAME}, $(NAME=default)) and macro
// definition texts ("NAME=value,NAME2='a, b'"), shared by the record loader
// and the shell.
#ifndef EPICSSTANDIN_MACROS_H
#define EPICSSTANDIN_MACROS_H

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace epicsStandin {

// The value of a macro, or nothing when it is not defined.
using MacroLookup = std::function<std::optional<std::string>(const std::string &name)>;

struct Expansion {
    std::string text;                 // undefined macros expand to nothing
    std::vector<std::string> errors;  // "macro X is undefined", ...
};

// Replaces every macro reference in text.  A default may hold references
// itself, so may a macro's value; both are expanded in turn.
Expansion expandMacros(const std::string &text, const MacroLookup &lookup);

struct MacroDefinitions {
    std::map<std::string, std::string> values;  // a name defined twice keeps its last value
    std::vector<std::string> errors;
};

// Parses "NAME=value" items joined by commas.  Quotes (single or double)
// around all or part of a value keep commas and blanks and are removed;
// a backslash takes the next character as it is.
MacroDefinitions parseMacroDefinitions(const char *text);

}  // namespace epicsStandin

#endif
