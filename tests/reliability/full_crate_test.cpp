// full_crate_test.cpp - the default simulated crate configured with a
// record-name prefix, then every parameter read and every writable one
// written: every list buffer released.  scripts/test runs it under
// LeakSanitizer (the sanitizer build) and under valgrind.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynPortClient.h>
#include <dbStandin.h>

#include "driver_support.h"

using namespace drivertest;
using testing::HasSubstr;
using testing::Not;

namespace {

// Reads the parameter with the client of its type and writes the value it
// read back (a read-only item ignores the write); true when both succeed.
bool readAndWriteBack(const std::string &port, const std::string &parameter)
{
    const std::string name = parameter.substr(0, parameter.find(' '));
    const std::string type = parameter.substr(parameter.find(' ') + 1);
    const char *p = port.c_str();
    const char *n = name.c_str();
    if (type == "Int32") {
        asynInt32Client client(p, 0, n);
        epicsInt32 value = 0;
        return client.read(&value) == asynSuccess && client.write(value) == asynSuccess;
    }
    if (type == "Float64") {
        asynFloat64Client client(p, 0, n);
        epicsFloat64 value = 0;
        return client.read(&value) == asynSuccess && client.write(value) == asynSuccess;
    }
    if (type == "UInt32Digital") {
        asynUInt32DigitalClient client(p, 0, n);
        epicsUInt32 value = 0;
        return client.read(&value, 0xFFFFFFFF) == asynSuccess &&
               client.write(value, 0xFFFFFFFF) == asynSuccess;
    }
    asynOctetClient client(p, 0, n);
    char text[4096];
    size_t nActual = 0;
    int eom = 0;
    return client.read(text, sizeof text, &nActual, &eom) == asynSuccess &&
           client.write(text, nActual - 1, &nActual) == asynSuccess;
}

TEST(FullCrate, DefaultCrateWithPrefixThenEveryParameterReadAndWritten)
{
    registerSupport();
    MorvaneSetEpicsPrefix("REL:");
    hvsim::CrateDescription crate = hvsim::defaultCrate();
    crate.live = false;  // values that stay as written
    hvsim::useCrate(crate);
    dbStandin::clear();
    const std::string port = uniquePort("full");

    const Console console = configure(port);
    ASSERT_EQ(driverOf(port)->getConfigurationError(), "");
    EXPECT_THAT(console.err, Not(HasSubstr("not configured")));
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u) << "the discovery released its lists";
    EXPECT_GT(dbStandin::records().size(), 1000u);

    const std::vector<std::string> all = parameters(port);
    ASSERT_GT(all.size(), 1000u);
    size_t failed = 0;
    for (const std::string &parameter : all) {
        if (!readAndWriteBack(port, parameter)) {
            ++failed;
            ADD_FAILURE() << parameter;
        }
    }
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

}  // namespace
