// common.cpp - naming, mode and unit texts, and the discovery console line.
#include "common.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <locale>
#include <stdexcept>

#include <CAENHVWrapper.h>
#include <epicsStdio.h>

// Turns the wrapper's codes, name fields and error texts into readable strings, and writes the
// console lines. Most functions are stateless and return a fresh string. On the error path
// wrapperErrorText feeds both wrapperResultText and throwWrapperError; the text belongs to the
// handle's last result, so these have to run before another wrapper call on the same handle.
void printMessage(const std::string &f, const std::string &s)
{
    epicsStdoutPrintf("function '%s' : %s\n", f.c_str(), s.c_str());
}

void printConsole(const std::string &text)
{
    FILE *out = epicsGetStdout();
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

void printConsoleError(const std::string &line)
{
    // Flushing standard output first keeps earlier console text ahead of the error line when both
    // streams end at the same place.
    std::fflush(epicsGetStdout());
    FILE *err = epicsGetStderr();
    std::fprintf(err, "%s\n", line.c_str());
    std::fflush(err);
}

// Names that differ only in case or white space come out equal, so the result alone does not tell
// two such parameters apart.
std::string processParamName(std::string name)
{
    // Looked up once: finding the facet for every character cost more than
    // all the rest of naming a parameter.
    static const std::ctype<char> &posix = std::use_facet<std::ctype<char>>(std::locale::classic());
    std::string compact;
    compact.reserve(name.size());
    for (char c : name) {
        if (!posix.is(std::ctype_base::space, c)) {
            compact.push_back(posix.toupper(c));
        }
    }
    return compact;
}

void appendPaddedNumber(std::string &text, size_t number)
{
    // A 64-bit size_t has at most 20 digits, so to_chars has room enough. It writes no NUL; the
    // length comes from its end pointer.
    char digits[24];
    const char *end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    if (end - digits < 2) {
        text.push_back('0');
    }
    text.append(digits, static_cast<size_t>(end - digits));
}

std::string processMode(uint32_t mode)
{
    switch (mode) {
    case 0:
        return "RO";
    case 1:
        return "WO";
    case 2:
        return "RW";
    default:
        return "?";
    }
}

namespace {

std::string unitPrefix(int8_t exp)
{
    switch (exp) {
    case 6:
        return "M";
    case 3:
        return "k";
    case -3:
        return "m";
    case -6:
        return "u";
    default:
        return "";
    }
}

}  // namespace

std::string processUnits(uint16_t units, int8_t exp)
{
    // The unit code is the index, so the order of the table is fixed: code 5 with exponent 6 gives
    // "M" + "Hz".
    static const char *const symbols[] = {
        "", "A", "V", "W", "C", "Hz", "Bar", "VPS", "s", "rpm", "count", "mit",
    };
    if (units == 0) {
        return "";
    }
    if (units >= sizeof(symbols) / sizeof(symbols[0])) {
        return "???";
    }
    return unitPrefix(exp) + symbols[units];
}

void FreeWrapperBuffer::operator()(void *buffer) const
{
    std::free(buffer);
}

std::string paramNameField(const char *field)
{
    return std::string(field, strnlen(field, paramNameFieldSize));
}

// The pointer leads into the string's own storage, so it holds only while that string lives
// unchanged.
char *wrapperText(const std::string &text)
{
    return const_cast<char *>(text.c_str());
}

char *wrapperText(const char *text)
{
    return const_cast<char *>(text);
}

std::string wrapperErrorText(int32_t handle)
{
    const char *text = CAENHV_GetError(handle);
    // Constructing a std::string from a null pointer is undefined, hence the test.
    return text != nullptr ? std::string(text) : std::string();
}

std::string wrapperResultText(const std::string &leadIn, int32_t handle, int result)
{
    return leadIn + wrapperErrorText(handle) + " (num. " + std::to_string(result) + ")";
}

void throwWrapperError(const std::string &function, int32_t handle, int result)
{
    throw WrapperError(function + " failed: " + wrapperErrorText(handle), result);
}

const char *nextText(const char *text)
{
    // After the last text the result points past the list, so the caller has to stop by its count
    // before reading there.
    return text + std::strlen(text) + 1;
}

std::string countText(size_t count, const std::string &noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}
