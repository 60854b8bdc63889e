// Values of HVSIM_NOISE, HVSIM_NOISE_SEED, HVSIM_EVENT_PERIOD_MS and
// HVSIM_EVENT_KEEPALIVE_S that cannot be used: each is reported once on
// standard error at the first use, and the default holds (exact readings, a
// random seed, batches every 100 ms, a keep-alive after 5 s).  This program
// sets them before anything uses the simulator; its one test begins with
// that first use.
#include <cstdlib>
#include <optional>
#include <string>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

const bool environmentSet = [] {
    setenv("HVSIM_NOISE", "5%", 1);
    setenv("HVSIM_NOISE_SEED", "-3", 1);
    setenv("HVSIM_EVENT_PERIOD_MS", "0", 1);
    setenv("HVSIM_EVENT_KEEPALIVE_S", "soon", 1);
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
              "18446744073709551615; a random seed\n"
              "hvsim: HVSIM_EVENT_PERIOD_MS: \"0\" is not a whole number of milliseconds from 1 "
              "to 3600000; batches every 100 ms\n"
              "hvsim: HVSIM_EVENT_KEEPALIVE_S: \"soon\" is not a number of seconds from 0.001 to "
              "3600; a keep-alive after 5 s\n");
    EXPECT_EQ(hvsim::eventPeriod(), std::chrono::milliseconds(100));
    EXPECT_EQ(hvsim::eventKeepAlive(), std::chrono::milliseconds(5000));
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
