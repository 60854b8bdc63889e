// naming.cpp - compact names, padded numbers, mode and unit texts.
#include "naming.h"

#include <charconv>
#include <iterator>
#include <locale>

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
    char digits[24];
    const char *end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    if (end - digits < 2) {
        text.push_back('0');
    }
    text.append(digits, static_cast<size_t>(end - digits));
}

std::string channelNameParam(size_t slot, size_t channel)
{
    std::string name = "NAME_S";
    appendPaddedNumber(name, slot);
    name += "_C";
    appendPaddedNumber(name, channel);
    return name;
}

std::string channelNameRecord(size_t slot, size_t channel)
{
    std::string name = "S";
    appendPaddedNumber(name, slot);
    name += ":C";
    appendPaddedNumber(name, channel);
    return name + ":NAME";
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

bool isReadable(const std::string &modeText)
{
    return modeText == "RO" || modeText == "RW";
}

bool isWritable(const std::string &modeText)
{
    return modeText == "WO" || modeText == "RW";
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
