// fullCrateTest.cpp - the default simulated crate configured with a
// record-name prefix, then every parameter read and written back through
// asyn's client classes: every list buffer released, every record loaded.
// scripts/test runs it under AddressSanitizer and under valgrind.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driverSupport.h"
#include "reliabilitySupport.h"

using namespace drivertest;
using testing::HasSubstr;
using testing::Not;

namespace {

TEST(FullCrate, DefaultCrateWithPrefixThenEveryParameterReadAndWritten)
{
    registerSupport();
    deleteRecords();
    clearLoadCalls();
    MorvaneSetEpicsPrefix(uniquePrefix("FULL").c_str());
    hvsim::CrateDescription crate = hvsim::defaultCrate();
    crate.live = false;  // values that stay as written
    hvsim::useCrate(crate);
    const std::string port = uniquePort("full");

    const Console console = reliability::configure(port);
    ASSERT_EQ(driverOf(port)->getConfigurationError(), "");
    EXPECT_THAT(console.err, Not(HasSubstr("not configured")));
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u) << "the discovery released its lists";
    const std::vector<LoadCall> loads = loadCalls();
    ASSERT_GT(loads.size(), 1000u);
    size_t refused = 0;
    for (const LoadCall &load : loads) {
        refused += load.status != 0 ? 1 : 0;
    }
    EXPECT_EQ(refused, 0u) << "the loader took every record";
    EXPECT_EQ(records({"NAME"}).size(), loads.size());

    const std::vector<std::string> all = parameters(port);
    ASSERT_GT(all.size(), 1000u);
    size_t failed = 0;
    for (const std::string &parameter : all) {
        if (reliability::readAndWriteBack(port, parameter) != asynSuccess) {
            ++failed;
            ADD_FAILURE() << parameter;
        }
    }
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
}

}  // namespace
