// macros.cpp - expansion of macro references and parsing of macro texts.
#include "macros.h"

#include <algorithm>
#include <string_view>

namespace epicsStandin {
namespace {

// Expands macro references by recursive descent and parses definition texts with a single forward
// scan. An expansion copies plain text, cuts out a reference by its matching bracket, resolves its
// name through the caller's lookup and expands the value or default it finds. Problems are
// collected as messages beside the result instead of stopping the work, so a caller has to look at
// the errors to know whether the text is complete.
constexpr std::size_t npos = std::string_view::npos;

// Index of the bracket that closes the one at open, counting nested
// brackets of the same kind (so "$(A=$(B))" and "$(A=f(x))" both work).
std::size_t matchingClose(std::string_view text, std::size_t open)
{
    // Brackets of the other kind are ignored. In "$(A=$(B))" with open at 1, depth reaches 2 at
    // index 5, falls to 1 at 7 and to 0 at 8, which is returned.
    const char opener = text[open];
    const char closer = opener == '(' ? ')' : '}';
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == opener) {
            ++depth;
        } else if (text[i] == closer && --depth == 0) {
            return i;
        }
    }
    return npos;
}

// Position of the '=' that separates name and default, outside nested references.
std::size_t defaultSeparator(std::string_view body)
{
    // In "$(X=Y)=2" the '=' at index 3 lies at depth 1 and is passed over; the one at 6 is the
    // separator.
    int depth = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '(' || c == '{') {
            ++depth;
        } else if (c == ')' || c == '}') {
            --depth;
        } else if (c == '=' && depth == 0) {
            return i;
        }
    }
    return npos;
}

// Holds references to the lookup and the error list, so both must outlive it. expand() and
// resolve() call each other, sharing active_ as the stack of macros whose values are being
// expanded.
class Expander {
public:
    Expander(const MacroLookup &lookup, std::vector<std::string> &errors)
        : lookup_(lookup), errors_(errors)
    {}

    std::string expand(std::string_view text)
    {
        std::string out;
        std::size_t i = 0;
        while (i < text.size()) {
            // A '$' without an opening bracket after it is plain text and is copied.
            const bool reference =
                text[i] == '$' && i + 1 < text.size() && (text[i + 1] == '(' || text[i + 1] == '{');
            if (!reference) {
                out += text[i++];
                continue;
            }
            const std::size_t close = matchingClose(text, i + 1);
            if (close == npos) {
                // Without a closing bracket there is no telling where the name ends, so the rest
                // is kept unexpanded and the scan stops.
                errors_.push_back("unterminated macro reference '" + std::string(text.substr(i)) +
                                  "'");
                out.append(text.substr(i));
                break;
            }
            // Skips the two characters "$(": for "$(AB)" at 0 the close is 4 and the body has
            // length 2.
            out += resolve(text.substr(i + 2, close - i - 2));
            i = close + 1;
        }
        return out;
    }

private:
    std::string resolve(std::string_view body)
    {
        const std::size_t separator = defaultSeparator(body);
        // The name may hold references too: with N=1, "$(A$(N))" looks up A1. Without a separator,
        // npos makes substr take the whole body.
        const std::string name = expand(body.substr(0, separator));
        const std::optional<std::string> value = lookup_(name);
        // The default counts just for an undefined macro; one defined as empty expands to nothing.
        if (!value) {
            if (separator != npos) {
                return expand(body.substr(separator + 1));
            }
            errors_.push_back("macro " + name + " is undefined");
            return {};
        }
        // With A=$(B) and B=$(A), expanding A meets A again while it is on the stack, which is an
        // error and yields nothing.
        if (std::find(active_.begin(), active_.end(), name) != active_.end()) {
            errors_.push_back("macro " + name + " is recursive");
            return {};
        }
        active_.push_back(name);
        std::string result = expand(*value);
        // Popped once its value is done, so "$(A)$(A)" is not mistaken for a loop.
        active_.pop_back();
        return result;
    }

    const MacroLookup &lookup_;
    std::vector<std::string> &errors_;
    std::vector<std::string> active_;  // macros being expanded, to stop loops
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One "NAME=value" item starting at text[i]; leaves i after its comma.
void parseItem(std::string_view text, std::size_t &i, MacroDefinitions &result)
{
    std::string name;
    while (i < text.size() && text[i] != '=' && text[i] != ',') {
        name += text[i++];
    }
    // For a name of blanks alone the first erase gets npos and empties it; the second then
    // computes npos + 1, which is 0, and is harmless.
    name.erase(0, name.find_first_not_of(" \t\n\r"));
    name.erase(name.find_last_not_of(" \t\n\r") + 1);
    if (i >= text.size() || text[i] == ',') {
        // Steps over the comma, or past the end of the text, which the caller's loop test allows.
        // Empty items, as in "A=1,,B=2", are dropped silently.
        ++i;
        if (!name.empty()) {
            result.errors.push_back("macro text item '" + name + "' has no '='");
        }
        return;
    }
    ++i;  // the '='
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    std::string value;
    std::size_t significant = 0;  // length of value without trailing unquoted blanks
    char quote = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Tested before the quotes, so a backslash also works inside them. One at the very end of
        // the text has nothing to escape and stays as a character.
        if (c == '\\' && i + 1 < text.size()) {
            value += text[++i];
            significant = value.size();
        } else if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                value += c;
            }
            significant = value.size();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            break;
        } else {
            value += c;
            if (!isBlank(c)) {
                significant = value.size();
            }
        }
    }
    ++i;
    if (quote != 0) {
        result.errors.push_back("unbalanced quote in the value of macro " + name);
    }
    // Cuts trailing blanks that were neither quoted nor escaped: the value in "A=x 'y ' ,B=1"
    // becomes "x y " with the quoted blank kept. An unbalanced quote is reported above, yet the
    // value is still stored.
    value.resize(significant);
    if (name.empty()) {
        result.errors.push_back("macro text item '=" + value + "' has no name");
        return;
    }
    result.values[name] = value;
}

}  // namespace

Expansion expandMacros(const std::string &text, const MacroLookup &lookup)
{
    Expansion result;
    result.text = Expander(lookup, result.errors).expand(text);
    return result;
}

MacroDefinitions parseMacroDefinitions(const char *text)
{
    MacroDefinitions result;
    if (text == nullptr) {
        return result;
    }
    const std::string_view view(text);
    std::size_t i = 0;
    // Each call moves i forward by at least one, even for an empty item, so the loop ends.
    while (i < view.size()) {
        parseItem(view, i, result);
    }
    return result;
}

}  // namespace epicsStandin
