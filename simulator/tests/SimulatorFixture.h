// A logged-in handle on a crate of the test's choice, and the check that every
// buffer the simulator handed out was released.
#ifndef SIMULATOR_FIXTURE_H
#define SIMULATOR_FIXTURE_H

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CAENHVWrapper.h"
#include "hvsim/Simulator.h"

// The serial numbers' type as the header declares it: the pointee of the
// SerNumList parameter of CAENHV_GetCrateMap (unsigned short up to the
// wrapper's release 6, unsigned int from 7), read off the declaration
// itself, as a client that builds against either release does.
template <typename Function>
struct SerNumListOf;

template <typename Result, typename Handle, typename Slots, typename Channels, typename Models,
          typename Descriptions, typename Serial, typename Minors, typename Majors>
struct SerNumListOf<Result (*)(Handle, Slots, Channels, Models, Descriptions, Serial **, Minors,
                               Majors)> {
    using type = Serial;
};

using SerialNumber = SerNumListOf<decltype(&CAENHV_GetCrateMap)>::type;

// The HVSIM_WRAPPER_RELEASE the simulator was configured with (6 or 7), for
// the tests' expectations; the code under test never sees it.
constexpr int wrapperRelease = HVSIM_TEST_WRAPPER_RELEASE;

// Owns a buffer of a list call and frees it as the library does.
template <typename T>
using Freed = std::unique_ptr<T, void (*)(void *)>;

template <typename T>
Freed<T> freed(T *buffer)
{
    return Freed<T>(buffer, [](void *p) { std::free(p); });
}

inline int logIn(const char *address = "10.0.0.1", const char *user = "admin",
                 const char *password = "admin", int systemType = SY4527)
{
    int handle = -1;
    const int result = CAENHV_InitSystem(static_cast<CAENHV_SYSTEM_TYPE_t>(systemType),
                                         LINKTYPE_TCPIP, const_cast<char *>(address), user,
                                         password, &handle);
    EXPECT_EQ(result, 0) << CAENHV_GetError(handle);
    return handle;
}

class SimulatorTest : public ::testing::Test {
protected:
    // The crate served; tests that want another one call serve() first thing.
    void SetUp() override { serve(hvsim::defaultCrate()); }

    void serve(const hvsim::CrateDescription &crate)
    {
        hvsim::useCrate(crate);
        handle = logIn();
    }

    void TearDown() override
    {
        EXPECT_EQ(hvsim::outstandingBuffers(), 0u) << "a list buffer was not released";
    }

    std::string error() const { return CAENHV_GetError(handle); }

    int handle = -1;
};

// The same on the manual clock, which moves only when the test says so.
class ManualClockTest : public SimulatorTest {
protected:
    void SetUp() override
    {
        hvsim::useManualClock();
        SimulatorTest::SetUp();
    }

    void TearDown() override
    {
        hvsim::useRealClock();
        SimulatorTest::TearDown();
    }

    // Moves the clock on to `seconds` after the test began.
    void at(double seconds)
    {
        ASSERT_GE(seconds, now);
        hvsim::advanceClock(seconds - now);
        now = seconds;
    }

    double now = 0;
};

#endif  // SIMULATOR_FIXTURE_H
