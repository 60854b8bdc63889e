// asynLink.cpp - parsing of @asyn and @asynMask links.
#include "asynLink.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace asynStandin::detail {
namespace {

// Strips blanks and tabs. A text of nothing else returns early, since first is npos there and
// substr would throw.
std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Empty items are kept, so "P,,2" gives three and an empty text gives one; parseAsynLink's count
// of items relies on this.
std::vector<std::string> items(const std::string &text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the length is npos - start, which substr cuts to the end of the
        // text.
        result.push_back(trimmed(text.substr(start, comma - start)));
        if (comma == std::string::npos) {
            return result;
        }
        start = comma + 1;
    }
}

// Base 0 also takes 0x1F as hexadecimal and 010 as octal 8. errno is cleared first because strtoll
// sets it on overflow but never resets it.
bool parseNumber(const std::string &text, long long low, long long high, long long &value)
{
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// The comparison with 0 turns down NaN as well as negative values.
bool parseTimeout(const std::string &text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && value >= 0;
}

}  // namespace

// link is filled while the items are parsed, so after an error it can be partly changed.
std::string parseAsynLink(const std::string &text, bool withMask, AsynLink &link)
{
    const std::string head = withMask ? "@asynMask(" : "@asyn(";
    const std::string form =
        withMask ? "@asynMask(port,addr,mask,timeout)drvInfo" : "@asyn(port,addr,timeout)drvInfo";
    const std::string whole = trimmed(text);
    // The first ')' ends the items, so drvInfo may itself contain parentheses.
    const std::size_t close = whole.find(')');
    if (whole.compare(0, head.size(), head) != 0 || close == std::string::npos) {
        return "not of the form " + form;
    }
    const std::vector<std::string> parts = items(whole.substr(head.size(), close - head.size()));
    const std::size_t required = withMask ? 3 : 1;
    const std::size_t most = withMask ? 4 : 3;
    if (parts.size() < required || parts.size() > most) {
        return "wrong number of items for " + form;
    }
    if (parts[0].empty()) {
        return "no port name";
    }
    link.port = parts[0];
    long long number = 0;
    // "@asyn(P)X" has one item and leaves link.addr and link.timeout as the caller passed them.
    if (parts.size() > 1) {
        if (!parseNumber(parts[1], -1, 0x7fffffff, number)) {
            return "address \"" + parts[1] + "\" is not a number";
        }
        link.addr = static_cast<int>(number);
    }
    if (withMask) {
        if (!parseNumber(parts[2], 0, 0xffffffff, number)) {
            return "mask \"" + parts[2] + "\" is not a 32-bit number";
        }
        link.mask = static_cast<epicsUInt32>(number);
    }
    const std::size_t timeoutItem = withMask ? 3 : 2;
    if (parts.size() > timeoutItem && !parseTimeout(parts[timeoutItem], link.timeout)) {
        return "timeout \"" + parts[timeoutItem] + "\" is not a number of seconds";
    }
    link.drvInfo = trimmed(whole.substr(close + 1));
    return "";
}

}  // namespace asynStandin::detail
