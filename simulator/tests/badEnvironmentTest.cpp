// Values of HVSIM_NOISE and HVSIM_NOISE_SEED that cannot be used: each is
// reported once on standard error at the first use, and the default holds
// (exact readings, a random seed).  This program sets them before anything
// uses the simulator; its one test begins with that first use.
#include <cstdlib>
#include <optional>
#include <string>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

const bool environmentSet = [] {
    setenv("HVSIM_NOISE", "5%", 1);
    setenv("HVSIM_NOISE_SEED", "-3", 1);
    return true;
}();

TEST(BadEnvironment, IsReportedOnceAndTheDefaultHolds)
{
    ASSERT_TRUE(environmentSet);
    ::testing::internal::CaptureStderr();
    const double amplitude = hvsim::noise();  // the first use
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "hvsim: HVSIM_NOISE: \"5%\" is not a number; no noise\n"
              "hvsim: HVSIM_NOISE_SEED: \"-3\" is not a whole number from 0 to "
              "18446744073709551615; a random seed\n");
    EXPECT_EQ(amplitude, 0);
    EXPECT_FALSE(hvsim::noiseSeed());

    ::testing::internal::CaptureStderr();
    hvsim::reset();
    const int handle = logIn();
    const ushort channels[] = {0, 1};
    for (int i = 0; i < 10; ++i) {
        float vMon[2];
        ASSERT_EQ(CAENHV_GetChParam(handle, 0, "VMon", 2, channels, vMon), 0);
        EXPECT_EQ(vMon[0], 500) << "exact readings";
        EXPECT_EQ(vMon[1], 525);
    }
    EXPECT_EQ(hvsim::noise(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "reported once only";
}

}  // namespace
