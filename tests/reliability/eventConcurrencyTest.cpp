// eventConcurrencyTest.cpp - a port in event mode served by client threads
// while the crate's changes stream in and the link is cut and comes back,
// in the ThreadSanitizer build too: the event thread, the link watch's
// reconnections with their subscriptions, the port's thread and the
// clients' threads share the port's table of values, and no race may show.
// Every write reached the crate, and the last one is the crate's value.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driverSupport.h"
#include "eventPortsCommand.h"

using namespace drivertest;

namespace {

bool eventually(const std::function<bool()> &done, double seconds = 10.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(Concurrency, EventPortUnderLoadThroughCuts)
{
    registerSupport();
    hvsim::reset();
    hvsim::setEventPeriod(std::chrono::milliseconds(5));
    hvsim::setEventKeepAlive(std::chrono::milliseconds(50));
    hvsim::useCrate(smallCrate());
    MorvaneSetEventPorts(20400, 20499);
    const std::string port = uniquePort("evload");
    (void)configure(port, 2, "127.0.0.1");
    MorvaneSetEventPorts(0, 0);
    Morvane *driver = driverOf(port);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->linkUp());

    // The client's requests run on this thread: asyn keeps a block per
    // thread and port of a synchronous client, which a thread that ends
    // would leave behind.
    std::atomic<bool> done{false};
    int lastWritten = -1;
    std::thread crate([&] {
        for (int i = 0; !done; ++i) {
            hvsim::setChannelValue(0, 0, "IMon", i % 100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::atomic<int> cutsMade{0};
    std::thread cutter([&] {
        for (int cut = 0; cut < 3; ++cut) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            hvsim::setReachable(false);
            if (eventually([&] { return !driver->linkUp(); })) {
                hvsim::setReachable(true);
                if (eventually([&] { return driver->linkUp(); })) {
                    ++cutsMade;
                }
            }
            hvsim::setReachable(true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        done = true;
    });
    for (int i = 0; !done; ++i) {
        if (writeFloat64(port, "S00_C01_V0SET", 200 + i % 50).status == asynSuccess) {
            lastWritten = 200 + i % 50;
        }
        (void)readFloat64(port, "S00_C00_IMON");
        (void)readFloat64(port, "S00_C01_V0SET");
    }
    cutter.join();
    crate.join();
    EXPECT_EQ(cutsMade.load(), 3);
    EXPECT_EQ(driver->reconnects(), 3);
    ASSERT_GE(lastWritten, 200);
    EXPECT_EQ(hvsim::channelValue(0, 1, "V0Set"), lastWritten);
    EXPECT_TRUE(
        eventually([&] { return readFloat64(port, "S00_C01_V0SET").value == lastWritten; }));
    driver->logOut();
    EXPECT_TRUE(eventually([] { return hvsim::eventSockets() == 0; }));
    hvsim::reset();
}

}  // namespace
