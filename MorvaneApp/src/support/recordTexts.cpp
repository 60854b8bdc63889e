// recordTexts.cpp - the crate's texts in the records' macro texts.
#include "recordTexts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "configurationChecks.h"

namespace {

bool controlCharacter(char c)
{
    return static_cast<unsigned char>(c) < ' ' || c == '\x7f';
}

// Characters that the macro library and the loader pass on as they are.
bool plainCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("_-+:[]<>;./%? ", c) != nullptr);
}

bool needsQuotes(const std::string &text)
{
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
        return true;
    }
    for (const char c : text) {
        if (!plainCharacter(c)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string macroValueProblem(const std::string &text)
{
    for (const char c : text) {
        switch (c) {
        case '"':
            return "a double quote";
        case '\\':
            return "a backslash";
        case '$':
            return "a dollar sign";
        case '\'':
            return "a single quote";
        default:
            if (controlCharacter(c)) {
                return "a control character";
            }
        }
    }
    return {};
}

std::string macroValue(const std::string &text)
{
    return needsQuotes(text) ? "'" + text + "'" : text;
}

std::string recordNameProblem(const std::string &name)
{
    return prefixProblem(name);
}

std::string printableText(const std::string &text)
{
    std::string shown;
    for (const char c : text) {
        if (controlCharacter(c)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            shown += escaped;
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

bool isRecordRange(float min, float max)
{
    return std::isfinite(min) && std::isfinite(max) && min <= max;
}
