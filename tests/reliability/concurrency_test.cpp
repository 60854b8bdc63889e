// concurrency_test.cpp - eight ports on eight simulated crates, each served
// by its own thread at the same time through asyn's client classes and the
// ports' own threads: every answer is the port's own crate's, every trace
// line is whole and in its port's trace file, and (in the ThreadSanitizer
// build, scripts/test stage tsan) no race.
//
// asyn's port callback threads are left polling (port_callback_threads.h):
// ending them would write base's interruptAccept while they read it.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynPortClient.h>
#include <asynShellCommands.h>

#include "driver_support.h"

using namespace drivertest;
using testing::IsEmpty;

namespace {

constexpr int crates = 8;
constexpr int rounds = 150;
// Trace lines of one round: eleven requests with a success line each, and a
// refused read with its exception and error lines.
constexpr int linesPerRound = 13;

std::string address(int crate)
{
    return "10.0.1." + std::to_string(crate + 1);
}

hvsim::CrateDescription crateNumber(int crate)
{
    using namespace hvsim;
    CrateDescription c = crateWith(
        {property("Label", propString, modeRW, 0, "crate " + std::to_string(crate)),
         property("Count", propInt32, modeRW, crate * 100)},
        {board("A1536", {numeric("BdLimit", modeRW, crate, 0, 100000)},
               {{numeric("V0Set", modeRW, 0, 0, 100000), onOff("Pw", modeRW, false),
                 word("Group", typeBinary, modeRW, 0), word("Status", typeChStatus, modeRO, crate),
                 numeric("Broken", modeRW, 0, 0, 1)}})});
    c.address = address(crate);
    return c;
}

// After the configuration, whose crate report reads every channel value.
void breakReadsOfBroken(int crate)
{
    hvsim::Fault broken;
    broken.call = "CAENHV_GetChParam";
    broken.parameter = "Broken";
    broken.error = "Broken on crate " + std::to_string(crate);
    hvsim::addFault(broken, static_cast<std::size_t>(crate));
}

// One thread's work on its port: writes values only it uses and reads them
// back, reads what only its crate holds.  Returns the answers that were wrong.
std::vector<std::string> serve(const std::string &port, int crate)
{
    std::vector<std::string> wrong;
    const auto check = [&](bool right, const std::string &what, int round) {
        if (!right) {
            wrong.push_back(what + " in round " + std::to_string(round));
        }
    };
    const char *p = port.c_str();
    asynInt32Client group(p, 0, "S00_C00_GROUP");
    asynInt32Client count(p, 0, "C_COUNT");
    asynFloat64Client v0set(p, 0, "S00_C00_V0SET");
    asynFloat64Client limit(p, 0, "S00_BDLIMIT");
    asynUInt32DigitalClient pw(p, 0, "S00_C00_PW");
    asynUInt32DigitalClient status(p, 0, "S00_C00_STATUS");
    asynOctetClient label(p, 0, "C_LABEL");
    asynFloat64Client broken(p, 0, "S00_C00_BROKEN");
    {
        // A thread's first request through a port's queue makes asyn's lock
        // record for the two, kept in a thread-local slot that asyn never
        // frees: it is lost when the thread ends.
        const AsynLeaksAllowed allowed;
        epicsInt32 integer = 0;
        check(count.read(&integer) == asynSuccess && integer == crate * 100, "Count", -1);
    }
    for (int round = 0; round < rounds; ++round) {
        const int mine = crate * 10000 + round;
        epicsInt32 integer = 0;
        check(group.write(mine) == asynSuccess && group.read(&integer) == asynSuccess &&
                  integer == mine,
              "Group", round);
        check(count.read(&integer) == asynSuccess && integer == crate * 100, "Count", round);

        epicsFloat64 number = 0;
        check(v0set.write(mine + 0.25) == asynSuccess && v0set.read(&number) == asynSuccess &&
                  number == mine + 0.25,
              "V0Set", round);
        check(limit.read(&number) == asynSuccess && number == crate, "BdLimit", round);

        epicsUInt32 bits = 0;
        const epicsUInt32 on = static_cast<epicsUInt32>(round & 1);
        check(pw.write(on, 1) == asynSuccess && pw.read(&bits, 1) == asynSuccess && bits == on,
              "Pw", round);
        check(status.read(&bits, 0xFFFFFFFF) == asynSuccess &&
                  bits == static_cast<epicsUInt32>(crate),
              "Status", round);

        const std::string text =
            "port " + std::to_string(crate) + " round " + std::to_string(round);
        char buffer[64] = "";
        size_t nActual = 0;
        int eom = 0;
        check(label.write(text.c_str(), text.size(), &nActual) == asynSuccess &&
                  label.read(buffer, sizeof buffer, &nActual, &eom) == asynSuccess &&
                  text == buffer,
              "Label", round);

        check(broken.read(&number) == asynError, "Broken", round);
    }
    return wrong;
}

// The driver's lines of the port in its trace file, and the lines there
// that are not whole lines of this port.
struct PortLines {
    int driver = 0;
    std::vector<std::string> foreign;
};

PortLines linesOf(TraceCapture &trace, const std::string &port)
{
    const std::string mark = "Driver 'Morvane', Port '" + port + "', Method '";
    PortLines lines;
    for (const TraceLine &line : trace.entries()) {
        if (line.port != port || line.text.find('\n') != std::string::npos) {
            lines.foreign.push_back(line.port + ": " + line.text);
        } else if (line.text.rfind(mark, 0) == 0) {
            ++lines.driver;
        }
    }
    return lines;
}

TEST(Concurrency, EightPortsServedByEightThreadsAtOnce)
{
    registerSupport();
    std::vector<hvsim::CrateDescription> descriptions;
    for (int crate = 0; crate < crates; ++crate) {
        descriptions.push_back(crateNumber(crate));
    }
    hvsim::useCrates(descriptions);
    std::vector<std::string> ports;
    std::vector<std::unique_ptr<TraceCapture>> traces;
    for (int crate = 0; crate < crates; ++crate) {
        ports.push_back(uniquePort("load"));
        const Console console = configure(ports.back(), 2, address(crate).c_str());
        ASSERT_THAT(console.err, IsEmpty());
        asynSetTraceMask(ports.back().c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
        traces.push_back(std::make_unique<TraceCapture>(ports.back()));
        breakReadsOfBroken(crate);
    }

    std::vector<std::vector<std::string>> wrong(crates);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int crate = 0; crate < crates; ++crate) {
        threads.emplace_back([&, crate] {
            // All threads start their requests together.
            ++ready;
            while (ready.load() < crates) {
                std::this_thread::yield();
            }
            wrong[crate] = serve(ports[crate], crate);
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }

    for (int crate = 0; crate < crates; ++crate) {
        SCOPED_TRACE("crate " + std::to_string(crate));
        EXPECT_THAT(wrong[crate], IsEmpty());
        const PortLines lines = linesOf(*traces[crate], ports[crate]);
        EXPECT_EQ(lines.driver, rounds * linesPerRound + 1) << "the first read and the rounds";
        EXPECT_THAT(lines.foreign, IsEmpty());
        const int last = crate * 10000 + rounds - 1;
        EXPECT_EQ(hvsim::channelValue(0, 0, "Group", crate), last);
        EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set", crate), last + 0.25);
        EXPECT_EQ(hvsim::property("Label", crate).text,
                  "port " + std::to_string(crate) + " round " + std::to_string(rounds - 1));
    }
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

}  // namespace
