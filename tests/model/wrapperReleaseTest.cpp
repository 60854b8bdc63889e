// The release of the HV wrapper library against the one the module was built
// for: which fit, why the others are refused, and the report's line.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "hvsim/Simulator.h"
#include "wrapperRelease.h"

namespace {

const std::string built16 = "the module was built for releases up to 6.x (16-bit serial numbers)";
const std::string built32 =
    "the module was built for releases 7.x and later (32-bit serial numbers)";
const std::string rebuild = "; build it against the CAENHVWrapper.h of the library it loads";
const std::string unknown = " and cannot tell whether the library is one of them";

TEST(WrapperRelease, TheMajorNumberDecidesWhichLibraryABuildReads)
{
    const struct {
        std::string loaded;
        std::size_t serialBytes;
        std::string mismatch;
    } cases[] = {
        {"6.6", 2, ""},
        {"5.52", 2, ""},
        {"6.10.3", 2, ""},
        {"4.0", 2, ""},
        {"7.0", 4, ""},
        {"7", 4, ""},
        {"7.12", 4, ""},
        {"10.1", 4, ""},
        {"7.0", 2,
         "the HV wrapper library loaded is release 7.0 (32-bit serial numbers), but " + built16 +
             rebuild},
        {"12.3", 2,
         "the HV wrapper library loaded is release 12.3 (32-bit serial numbers), but " + built16 +
             rebuild},
        {"6.6", 4,
         "the HV wrapper library loaded is release 6.6 (16-bit serial numbers), but " + built32 +
             rebuild},
        {"5.52", 4,
         "the HV wrapper library loaded is release 5.52 (16-bit serial numbers), but " + built32 +
             rebuild},
        {"", 2, "the HV wrapper library gives no release; " + built16 + unknown},
        {"", 4, "the HV wrapper library gives no release; " + built32 + unknown},
        {"V7.0", 4,
         "the HV wrapper library gives its release as 'V7.0', with no major number; " + built32 +
             unknown},
        {".6", 2,
         "the HV wrapper library gives its release as '.6', with no major number; " + built16 +
             unknown},
        {"6a.1", 2,
         "the HV wrapper library gives its release as '6a.1', with no major number; " + built16 +
             unknown},
        {" 7.0", 4,
         "the HV wrapper library gives its release as ' 7.0', with no major number; " + built32 +
             unknown},
        {"70000000000.0", 4,
         "the HV wrapper library gives its release as '70000000000.0', with no major number; " +
             built32 + unknown},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(wrapperReleaseMismatch(c.loaded, c.serialBytes), c.mismatch)
            << "'" << c.loaded << "' for " << c.serialBytes << "-byte serial numbers";
    }
}

TEST(WrapperRelease, ReportNamesTheLoadedReleaseAndWhatTheModuleReads)
{
    EXPECT_EQ(wrapperReleaseReport("6.6", 2),
              "HV wrapper library: release 6.6; the module reads releases up to 6.x (16-bit "
              "serial numbers)");
    EXPECT_EQ(wrapperReleaseReport("7.0", 4),
              "HV wrapper library: release 7.0; the module reads releases 7.x and later (32-bit "
              "serial numbers)");
    EXPECT_EQ(wrapperReleaseReport("", 4),
              "HV wrapper library: release unknown; the module reads releases 7.x and later "
              "(32-bit serial numbers)");
}

// The serial numbers' width comes from the header's declaration: it is the
// one of the simulator's build, whose library then fits.
TEST(WrapperRelease, ThisBuildReadsTheSerialNumbersOfTheHeaderItWasBuiltWith)
{
    EXPECT_EQ(builtSerialNumberBytes(), hvsim::largestSerial() == 65535u ? 2u : 4u);
    EXPECT_EQ(wrapperReleaseMismatch(loadedWrapperRelease(), builtSerialNumberBytes()), "");
    EXPECT_EQ(loadedWrapperRelease(), hvsim::largestSerial() == 65535u ? "6.6" : "7.0");
}

}  // namespace
