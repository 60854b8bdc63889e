// The port registry and the client classes: ports are found by name, kept
// for the life of the process even after their driver is destroyed, and
// requests go through the driver's virtual methods with the port lock held.
#include <asynPortClient.h>
#include <asynStandin.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "testPortDriver.h"

namespace {

using ::testing::HasSubstr;

// Counts how deep the port lock is held, and checks every request has it.
class LockWatchingDriver : public TestPortDriver {
public:
    // Two addresses let a client be made for address 1 as well as 0, and make 2 the first address
    // refused.
    explicit LockWatchingDriver(const std::string &name)
        : TestPortDriver(name, 2, ASYN_MULTIDEVICE | ASYN_CANBLOCK)
    {}

    // lock and unlock are virtual in the base class, so the clients' locking passes through these
    // overrides and the depth follows it.
    asynStatus lock() override
    {
        ++lockDepth;
        return TestPortDriver::lock();
    }
    asynStatus unlock() override
    {
        --lockDepth;
        return TestPortDriver::unlock();
    }
    asynStatus readInt32(asynUser *pasynUser, epicsInt32 *value) override
    {
        // Notes the depth on entry, before the base class can do any locking of its own, then lets
        // the base class answer as usual.
        depthSeenByRequest = lockDepth;
        return TestPortDriver::readInt32(pasynUser, value);
    }

    int lockDepth = 0;
    // -1 means that no read has arrived yet, which keeps that apart from a read that came without
    // the lock (0).
    int depthSeenByRequest = -1;
};

TEST(PortRegistry, FindsAPortByNameAndKeepsTheFirstOfTwoWithOneName)
{
    const std::string name = uniquePortName("REG");
    // The driver registers itself under its name while it is constructed; nothing else has to be
    // called before findPort gives it.
    TestPortDriver first(name, 1, 0);
    EXPECT_EQ(asynStandin::findPort(name.c_str()), &first);
    EXPECT_EQ(asynStandin::findPort("NO_SUCH_PORT"), nullptr);

    ::testing::internal::CaptureStderr();
    // Construction goes through in spite of the clash: the second object exists, but the registry
    // reports the name on standard error and goes on giving the first.
    TestPortDriver second(name, 1, 0);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(errors, HasSubstr(name + " already registered"));
    EXPECT_EQ(asynStandin::findPort(name.c_str()), &first);
}

// The hazard the library must avoid: a driver object destroyed while asyn
// still lists its port.
TEST(PortRegistry, KeepsThePortAfterItsDriverIsDestroyed)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const std::string name = uniquePortName("GONE");
    auto driver = std::make_unique<TestPortDriver>(name, 1, 0);
    int index = 0;
    driver->createParam("VALUE", asynParamInt32, &index);
    // Kept only to compare pointers. The object is gone after the reset, so neither this pointer
    // nor the one from findPort may be followed.
    const asynPortDriver *address = driver.get();
    driver.reset();

    EXPECT_EQ(asynStandin::findPort(name.c_str()), address);
    // The trace mask belongs to the registered port and not to the driver object, so it can still
    // be read.
    EXPECT_EQ(asynStandin::traceMask(name.c_str()), ASYN_TRACE_ERROR);

    ::testing::internal::CaptureStderr();
    TestPortDriver replacement(name, 1, 0);  // the name stays taken
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(asynStandin::findPort(name.c_str()), address);

    EXPECT_DEATH(asynInt32Client(name.c_str(), 0, "VALUE"), "driver object has been destroyed");
}

TEST(PortRegistry, AClientMadeBeforeTheDriverWentAwayStopsAtItsNextRequest)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const std::string name = uniquePortName("STALE");
    auto driver = std::make_unique<TestPortDriver>(name, 1, 0);
    int index = 0;
    driver->createParam("VALUE", asynParamInt32, &index);
    // Made while the driver is alive, so finding the port and the parameter succeeds; only the
    // read after the reset meets the missing object.
    asynInt32Client client(name.c_str(), 0, "VALUE");
    driver.reset();
    epicsInt32 value = 0;
    // (The death test's child numbers its ports anew.)
    EXPECT_DEATH(client.read(&value), "readInt32 on port STALE[0-9]+, whose driver object");
}

// Clients name the port and the parameter as a user of the port would, while the tests look at the
// same driver directly to see what arrived.
class Clients : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = std::make_unique<LockWatchingDriver>(portName);
        int index = 0;
        // Takes index 0, so that COUNT gets 1. A client that left its reason at zero would then
        // reach the wrong parameter and be noticed.
        driver->createParam("SPARE", asynParamInt32, &index);
        driver->createParam("COUNT", asynParamInt32, &index);
        driver->createParam("MASKS", asynParamUInt32Digital, &index);
        driver->createParam("VOLTS", asynParamFloat64, &index);
        driver->createParam("NAME", asynParamOctet, &index);
    }

    std::string portName = uniquePortName("CLIENT");
    std::unique_ptr<LockWatchingDriver> driver;
};

TEST_F(Clients, ResolveTheParameterByNameAndReadBackWhatTheyWrite)
{
    asynInt32Client count(portName.c_str(), 0, "COUNT");
    // The name was resolved when the client was made; the reads and writes below go by this index.
    EXPECT_EQ(count.reason(), 1);
    EXPECT_EQ(count.write(12), asynSuccess);
    epicsInt32 integer = 0;
    EXPECT_EQ(count.read(&integer), asynSuccess);
    EXPECT_EQ(integer, 12);

    asynUInt32DigitalClient masks(portName.c_str(), 0, "MASKS");
    // Stores 0x5 in the low four bits. Reading through the mask 0x4 then gives 0x4, as bit 0 is
    // masked out.
    EXPECT_EQ(masks.write(0x5, 0xf), asynSuccess);
    epicsUInt32 bits = 0;
    EXPECT_EQ(masks.read(&bits, 0x4), asynSuccess);
    EXPECT_EQ(bits, 0x4u);

    asynFloat64Client volts(portName.c_str(), 0, "VOLTS");
    EXPECT_EQ(volts.write(1500.25), asynSuccess);
    epicsFloat64 real = 0;
    EXPECT_EQ(volts.read(&real), asynSuccess);
    EXPECT_EQ(real, 1500.25);

    asynOctetClient text(portName.c_str(), 0, "NAME");
    size_t nActual = 0;
    EXPECT_EQ(text.write("crate", 5, &nActual), asynSuccess);
    char buffer[32] = "";
    int eom = 0;
    EXPECT_EQ(text.read(buffer, sizeof buffer, &nActual, &eom), asynSuccess);
    EXPECT_STREQ(buffer, "crate");
    // Five characters and the NUL: the read counts the terminator, while the write was given a
    // length of 5 without it.
    EXPECT_EQ(nActual, 6u);
}

TEST_F(Clients, CallTheDriverWithThePortLockHeldOnce)
{
    asynInt32Client count(portName.c_str(), 0, "COUNT");
    epicsInt32 value = 0;
    // The status does not matter here. COUNT was never set, so the read fails as undefined, but it
    // passes through the driver all the same.
    count.read(&value);
    // Exactly 1: the request came with the lock held, and it was not taken a second time on the
    // way. The depth of 0 below shows that it was released, even after a failed read.
    EXPECT_EQ(driver->depthSeenByRequest, 1);
    EXPECT_EQ(driver->lockDepth, 0);
}

TEST_F(Clients, OnAnAddressUseThatAddresssList)
{
    asynInt32Client second(portName.c_str(), 1, "COUNT");
    ASSERT_EQ(second.write(3), asynSuccess);
    epicsInt32 value = 0;
    // The first argument is the list and the second the index, so this reads COUNT (index 1) at
    // address 1. The same index on list 0 is still undefined.
    EXPECT_EQ(driver->getIntegerParam(1, 1, &value), asynSuccess);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(driver->getIntegerParam(0, 1, &value), asynParamUndefined);
}

TEST_F(Clients, ShowTheDriversErrorMessage)
{
    asynInt32Client count(portName.c_str(), 0, "COUNT");
    epicsInt32 value = 0;
    EXPECT_EQ(count.read(&value), asynParamUndefined);
    // The message is the one the base class wrote for the failed read, and it names the parameter
    // and not just its index.
    EXPECT_THAT(count.errorMessage(), HasSubstr("name=COUNT"));
    // Gives the parameter a value, so that the next read succeeds and can show the old message
    // gone.
    count.write(1);
    EXPECT_EQ(count.read(&value), asynSuccess);
    EXPECT_EQ(count.errorMessage(), "");  // cleared for each request
}

TEST_F(Clients, RefuseAnUnknownPortOrParameter)
{
    // A constructor has no status to return, so a client that can't be connected throws. Code that
    // makes one for an uncertain port has to catch this.
    EXPECT_THROW(asynInt32Client("NO_SUCH_PORT", 0, "COUNT"), std::runtime_error);
    asynSetTraceMask(portName.c_str(), 0, 0);  // keep the driver's error line out
    try {
        asynFloat64Client(portName.c_str(), 0, "NOT_THERE");
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        // The text names the parameter that was not found, which tells this failure from an
        // unknown port.
        EXPECT_THAT(error.what(), HasSubstr("NOT_THERE"));
    }
    // An address outside the port fails in drvUserCreate's getAddress.
    EXPECT_THROW(asynInt32Client(portName.c_str(), 2, "COUNT"), std::runtime_error);
}

}  // namespace
