// wrapperRelease.cpp - the wrapper's release, as built for and as loaded.
#include "wrapperRelease.h"

#include <cctype>
#include <optional>

#include <CAENHVWrapper.h>

#include "wrapperSerialNumber.h"

namespace {

constexpr int firstRelease32Bit = 7;

std::string releasesRead(std::size_t serialBytes)
{
    return serialBytes == 2 ? "releases up to 6.x (16-bit serial numbers)"
                            : "releases 7.x and later (32-bit serial numbers)";
}

// The digits before the first '.' (or the end), when there are some and
// nothing else is before it.
std::optional<int> majorRelease(const std::string &release)
{
    const std::size_t end = release.find('.');
    const std::string major = release.substr(0, end);
    if (major.empty() || major.size() > 9) {
        return std::nullopt;
    }
    for (const char c : major) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
    }
    return std::stoi(major);
}

}  // namespace

std::string loadedWrapperRelease()
{
    const char *release = CAENHVLibSwRel();
    return release != nullptr ? std::string(release) : std::string();
}

std::size_t builtSerialNumberBytes()
{
    return sizeof(WrapperSerialNumber);
}

std::string wrapperReleaseMismatch(const std::string &loaded, std::size_t serialBytes)
{
    const std::string built = "the module was built for " + releasesRead(serialBytes);
    const std::optional<int> major = majorRelease(loaded);
    if (!major) {
        const std::string given =
            loaded.empty() ? "gives no release"
                           : "gives its release as '" + loaded + "', with no major number";
        return "the HV wrapper library " + given + "; " + built +
               " and cannot tell whether the library is one of them";
    }
    const bool library32Bit = *major >= firstRelease32Bit;
    if (library32Bit == (serialBytes == 4)) {
        return "";
    }
    return "the HV wrapper library loaded is release " + loaded + " (" +
           (library32Bit ? "32" : "16") + "-bit serial numbers), but " + built +
           "; build it against the CAENHVWrapper.h of the library it loads";
}

std::string wrapperReleaseReport(const std::string &loaded, std::size_t serialBytes)
{
    return "HV wrapper library: release " + (loaded.empty() ? std::string("unknown") : loaded) +
           "; the module reads " + releasesRead(serialBytes);
}
