// hvsimShellArguments.cpp - see hvsimShellArguments.h.

#include "hvsimShellArguments.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <epicsStdio.h>

namespace hvsimShell {

void complain(const std::string &message)
{
    std::fflush(epicsGetStdout());
    FILE *err = epicsGetStderr();
    std::fprintf(err, "%s\n", message.c_str());
    std::fflush(err);
}

bool given(const char *word)
{
    return word != nullptr && *word != '\0';
}

std::optional<double> parseSeconds(const std::string &word)
{
    // For an empty word strtod converts nothing and leaves end on the terminator, so the check
    // below would accept it as 0.
    if (word.empty()) {
        return std::nullopt;
    }
    char *end = nullptr;
    // strtod sets errno only on failure; a leftover ERANGE would refuse a good number.
    errno = 0;
    const double value = std::strtod(word.c_str(), &end);
    // "5s" stops at the s, and "1e999" overflows with ERANGE; "inf" and "nan" pass both tests and
    // fall to isfinite. Negative numbers get through, so callers check the sign.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> parseWholeNumber(const std::string &word, std::uint64_t largest)
{
    // strtoull itself takes blanks and signs and would wrap "-1" to a huge value.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(word.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || value > largest) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::size_t> parseCrateIndex(const std::string &word)
{
    const auto index = parseWholeNumber(word, std::numeric_limits<std::size_t>::max());
    if (!index) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*index);
}

}  // namespace hvsimShell
