// configurationChecks.cpp - the texts given to the IOC shell commands.
#include "configurationChecks.h"

#include <cstring>

namespace {

// Checks each text character by character and answers at the first one refused. Letters and digits
// are compared as ASCII ranges, so the locale has no say.
bool asciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool blankOrControl(char c)
{
    // Where char is signed, a byte above 0x7f is negative and would pass for a control character
    // without the cast.
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
}

bool oneOf(char c, const char *set)
{
    // strchr also finds the set's terminating NUL, so a NUL character has to be ruled out first.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

}  // namespace

std::string prefixProblem(const std::string &prefix)
{
    // An empty prefix skips the loop and is accepted.
    for (const char c : prefix) {
        if (!asciiLetterOrDigit(c) && !oneOf(c, "_-+:[]<>;")) {
            return "a record name holds only letters, digits and _ - + : [ ] < > ;";
        }
    }
    return {};
}

std::string portNameProblem(const std::string &portName)
{
    if (portName.empty()) {
        return "The port name must be defined";
    }
    for (const char c : portName) {
        if (blankOrControl(c) || oneOf(c, ",()\"'\\$")) {
            return "a port name has no blanks and none of , ( ) \" ' \\ $";
        }
    }
    return {};
}
