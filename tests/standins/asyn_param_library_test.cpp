// The parameter library and the base reads and writes of asynPortDriver,
// as the driver's fallbacks and the registration walk rely on them.
#include <asynStandin.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "testPortDriver.h"

namespace {

// Each test runs on a fresh fixture: a port with three addresses and one parameter of each of four
// types. A value stored by one test therefore never reaches another, which the tests of never-set
// values rely on.
class ParamLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three addresses give the parameter lists 0, 1 and 2, and the tests use 3 and -1 as the
        // nearest addresses or lists outside.
        driver = std::make_unique<TestPortDriver>(portName, 3, ASYN_MULTIDEVICE | ASYN_CANBLOCK);
        // The creation order is part of the tests: these four take indexes 0 to 3, so 4 is the
        // first free index. createParam without a list number creates the name on all three lists.
        driver->createParam("INT", asynParamInt32, &intIndex);
        driver->createParam("BITS", asynParamUInt32Digital, &bitsIndex);
        driver->createParam("REAL", asynParamFloat64, &realIndex);
        driver->createParam("TEXT", asynParamOctet, &textIndex);
    }

    // A request on address addr for parameter index.
    asynUser *request(int index, int addr = 0)
    {
        // The address picks the parameter list and reason carries the parameter index. Neither is
        // checked here, so tests can ask for an index such as 99 or an address such as 3.
        asynUser *user = asynStandin::createAsynUser(portName.c_str(), addr);
        user->reason = index;
        // The fixture owns the request until the test ends. A test can thus pass request(...)
        // straight into a call, or keep the pointer and read its errorMessage afterwards.
        users.emplace_back(user, asynStandin::freeAsynUser);
        return user;
    }

    std::string portName = uniquePortName("PARAMS");
    std::unique_ptr<TestPortDriver> driver;
    int intIndex = -1, bitsIndex = -1, realIndex = -1, textIndex = -1;
    // The deleter is a plain function pointer, so each entry has to be given one. Members are
    // destroyed in reverse order, so being last here frees the requests before the driver and the
    // port name go.
    std::vector<std::unique_ptr<asynUser, void (*)(asynUser *)>> users;
};

TEST_F(ParamLibrary, IndexesCountFromZeroInCreationOrderOnEveryList)
{
    // Equal to 0, 1, 2, 3 also proves that createParam wrote all four indexes, which start at -1.
    EXPECT_EQ((std::vector<int>{intIndex, bitsIndex, realIndex, textIndex}),
              (std::vector<int>{0, 1, 2, 3}));
    const char *names[] = {"INT", "BITS", "REAL", "TEXT"};
    // Looks up each name by index and each index by name on every list, since a driver may use an
    // index found on one address for another.
    for (int list = 0; list < 3; ++list) {
        for (int index = 0; index < 4; ++index) {
            const char *name = nullptr;
            ASSERT_EQ(driver->getParamName(list, index, &name), asynSuccess);
            EXPECT_STREQ(name, names[index]) << "list " << list;
            int found = -1;
            ASSERT_EQ(driver->findParam(list, names[index], &found), asynSuccess);
            EXPECT_EQ(found, index);
        }
    }
}

TEST_F(ParamLibrary, CreatingAnExistingNameGivesItsIndexAndAlreadyExists)
{
    int index = -1;
    // The status reports the clash, but the index is filled in all the same: here 2, the place of
    // REAL. A caller can go on with the existing parameter.
    EXPECT_EQ(driver->createParam("REAL", asynParamFloat64, &index), asynParamAlreadyExists);
    EXPECT_EQ(index, realIndex);
    // Another type does not make the name new.
    EXPECT_EQ(driver->createParam("INT", asynParamOctet, &index), asynParamAlreadyExists);
    EXPECT_EQ(index, intIndex);

    // The two refused creations used up no index, so the next new name gets 4.
    EXPECT_EQ(driver->createParam("NEXT", asynParamInt32, &index), asynSuccess);
    EXPECT_EQ(index, 4);
    int found = -1;
    EXPECT_EQ(driver->findParam("MISSING", &found), asynParamNotFound);
}

TEST_F(ParamLibrary, BadIndexLeavesTheNameAlone)
{
    // -1 lies just below the valid range, 4 just above the indexes 0 to 3, and 1000 far outside.
    for (int index : {-1, 4, 1000}) {
        const char *name = "untouched";
        EXPECT_EQ(driver->getParamName(index, &name), asynParamBadIndex) << index;
        // The overload that takes a list has to refuse the same indexes; list 2 itself is valid,
        // so only the index can be the cause.
        EXPECT_EQ(driver->getParamName(2, index, &name), asynParamBadIndex) << index;
        EXPECT_STREQ(name, "untouched");
    }
}

TEST_F(ParamLibrary, BaseReadsOfNeverSetValuesAreUndefinedAndLeaveTheValue)
{
    // A value that is neither 0 nor a likely default shows that the failed read did not write to
    // it. The reads of the other types below use the same check.
    epicsInt32 integer = -7;
    EXPECT_EQ(driver->readInt32(request(intIndex), &integer), asynParamUndefined);
    EXPECT_EQ(integer, -7);

    epicsUInt32 bits = 0xdead;
    EXPECT_EQ(driver->readUInt32Digital(request(bitsIndex), &bits, 0xffffffff), asynParamUndefined);
    EXPECT_EQ(bits, 0xdeadu);

    epicsFloat64 real = 2.5;
    EXPECT_EQ(driver->readFloat64(request(realIndex), &real), asynParamUndefined);
    EXPECT_EQ(real, 2.5);

    // The base readOctet still counts what the caller's buffer holds.
    char text[16] = "before";
    // 99 has to be replaced even though the read fails: "before" has 6 characters, and with its
    // NUL the count becomes 7.
    size_t nActual = 99;
    int eom = 0;
    EXPECT_EQ(driver->readOctet(request(textIndex), text, sizeof text, &nActual, &eom),
              asynParamUndefined);
    EXPECT_STREQ(text, "before");
    EXPECT_EQ(nActual, std::strlen("before") + 1);

    // The request is kept in a variable because the base class leaves its message in the asynUser
    // it was given. The number in the text is the returned status, asynParamUndefined.
    asynUser *failed = request(realIndex);
    driver->readFloat64(failed, &real);
    EXPECT_NE(std::string(failed->errorMessage).find("status=10"), std::string::npos)
        << failed->errorMessage;
}

TEST_F(ParamLibrary, BaseWritesStoreWhatBaseReadsReturn)
{
    EXPECT_EQ(driver->writeInt32(request(intIndex), -42), asynSuccess);
    epicsInt32 integer = 0;
    EXPECT_EQ(driver->readInt32(request(intIndex), &integer), asynSuccess);
    EXPECT_EQ(integer, -42);

    // UInt32Digital writes change only the bits of the mask; reads mask too.
    struct {
        epicsUInt32 value, mask, readMask, expected;
    } const digitalCases[] = {
        {0xff, 0x0f, 0xff, 0x0f},  // from 0: only the low nibble is written
        {0x00, 0x01, 0xff, 0x0e},  // clear bit 0, keep bits 1-3
        {0x30, 0xf0, 0xff, 0x3e},
        {0x00, 0x00, 0x02, 0x02},  // an empty mask writes nothing
    };
    // The cases share one parameter and build on each other, so their order matters. The stored
    // bits go from 0 to 0x0f, then 0x0e, then 0x3e (0x0e with the high nibble replaced by 3), and
    // stay 0x3e for the empty mask, of which the read mask 0x02 shows one bit.
    for (const auto &c : digitalCases) {
        EXPECT_EQ(driver->writeUInt32Digital(request(bitsIndex), c.value, c.mask), asynSuccess);
        epicsUInt32 bits = 0;
        EXPECT_EQ(driver->readUInt32Digital(request(bitsIndex), &bits, c.readMask), asynSuccess);
        EXPECT_EQ(bits, c.expected) << std::hex << c.value << " " << c.mask;
    }

    EXPECT_EQ(driver->writeFloat64(request(realIndex), 1.5e6), asynSuccess);
    epicsFloat64 real = 0;
    EXPECT_EQ(driver->readFloat64(request(realIndex), &real), asynSuccess);
    EXPECT_EQ(real, 1.5e6);

    size_t written = 0;
    // The length passed and the count returned leave out the NUL, unlike the count given by the
    // read below.
    EXPECT_EQ(driver->writeOctet(request(textIndex), "SY4527", 6, &written), asynSuccess);
    EXPECT_EQ(written, 6u);
    // Four bytes hold three characters and the NUL, so a six-character value has to be cut, and
    // the read still succeeds.
    char text[4] = "";
    size_t nActual = 0;
    int eom = 0;
    EXPECT_EQ(driver->readOctet(request(textIndex), text, sizeof text, &nActual, &eom),
              asynSuccess);
    EXPECT_STREQ(text, "SY4");  // cut to the buffer, NUL included
    EXPECT_EQ(nActual, 4u);
    EXPECT_EQ(eom, ASYN_EOM_END);
}

TEST_F(ParamLibrary, EachAddressKeepsItsOwnValues)
{
    // The index is the same at every address; only the address in the request decides which value
    // is written.
    ASSERT_EQ(driver->writeInt32(request(intIndex, 2), 7), asynSuccess);
    epicsInt32 value = 0;
    EXPECT_EQ(driver->readInt32(request(intIndex, 2), &value), asynSuccess);
    EXPECT_EQ(value, 7);
    // The write to address 2 has not even defined the value at address 0.
    EXPECT_EQ(driver->readInt32(request(intIndex, 0), &value), asynParamUndefined);
    // Reads list 2 directly, without a request, to show that address and list number mean the same
    // thing.
    EXPECT_EQ(driver->getIntegerParam(2, intIndex, &value), asynSuccess);
}

TEST_F(ParamLibrary, BadIndexAndWrongTypeAreRefused)
{
    epicsInt32 integer = 5;
    // The request's address is valid here, so these two fail on the index and not on the address.
    EXPECT_EQ(driver->writeInt32(request(99), 1), asynParamBadIndex);
    EXPECT_EQ(driver->readInt32(request(-1), &integer), asynParamBadIndex);
    // A parameter's type is fixed when it is created: an integer is not converted for a Float64
    // parameter, nor text for an Int32 one.
    EXPECT_EQ(driver->writeInt32(request(realIndex), 1), asynParamWrongType);
    EXPECT_EQ(driver->readInt32(request(textIndex), &integer), asynParamWrongType);
    EXPECT_EQ(integer, 5);
    size_t written = 0;
    EXPECT_EQ(driver->writeOctet(request(intIndex), "x", 1, &written), asynParamWrongType);
}

// One row of the table below: the port's flags, the address the request is connected to, and what
// getAddress has to return and store.
struct AddressCase {
    int flags;
    int connectedAddr;
    asynStatus status;
    // Checked on failure too, when it has to be the refused address itself.
    int address;
};

// googletest finds this by argument lookup, as it stands in the namespace of the type, and uses it
// to name the case in its output instead of dumping bytes.
void PrintTo(const AddressCase &c, std::ostream *out)
{
    *out << "flags " << c.flags << ", connected to address " << c.connectedAddr;
}

class GetAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(GetAddress, GivesTheRequestsAddressOrAnErrorWithTheBadOne)
{
    const AddressCase c = GetParam();
    const std::string name = uniquePortName("ADDR");
    // Three addresses, so on a multi-device port 0 to 2 are valid, and 3 is the first one refused.
    TestPortDriver driver(name, 3, c.flags);
    asynUser *user = asynStandin::createAsynUser(name.c_str(), c.connectedAddr);
    // No case expects 12345, so a getAddress that returned without storing an address would fail
    // the check.
    int address = 12345;
    EXPECT_EQ(driver.getAddress(user, &address), c.status);
    EXPECT_EQ(address, c.address);
    asynStandin::freeAsynUser(user);
}

// With ASYN_MULTIDEVICE an address from 0 to 2 is kept, -1 becomes 0 and others are errors.
// Without it, whatever the request is connected to becomes 0. ASYN_CANBLOCK changes neither
// result.
INSTANTIATE_TEST_SUITE_P(
    MultiDeviceAndNot, GetAddress,
    ::testing::Values(AddressCase{ASYN_MULTIDEVICE, 0, asynSuccess, 0},
                      AddressCase{ASYN_MULTIDEVICE, 2, asynSuccess, 2},
                      AddressCase{ASYN_MULTIDEVICE, -1, asynSuccess, 0},  // the port itself
                      AddressCase{ASYN_MULTIDEVICE, 3, asynError, 3},
                      AddressCase{ASYN_MULTIDEVICE, -2, asynError, -2},
                      AddressCase{ASYN_MULTIDEVICE | ASYN_CANBLOCK, 7, asynError, 7},
                      AddressCase{0, 7, asynSuccess, 0},  // one device: always address 0
                      AddressCase{ASYN_CANBLOCK, 2, asynSuccess, 0}));

TEST_F(ParamLibrary, BaseRequestOnABadAddressFailsBeforeTheLibrary)
{
    // The index is valid and the address is one past the last, so the plain asynError comes from
    // the address check and not from the library, which has its own statuses.
    epicsInt32 value = 3;
    EXPECT_EQ(driver->readInt32(request(intIndex, 3), &value), asynError);
    EXPECT_EQ(driver->writeInt32(request(intIndex, 3), 1), asynError);
    EXPECT_EQ(value, 3);
}

// Real asyn indexes its lists without a check; the stand-in stops loudly.
TEST_F(ParamLibrary, AListOutsideTheAddressesAborts)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the threadsafe style the child process runs the test again from its start up to the fatal
    // statement, so it builds its own port through SetUp first.
    const char *name = nullptr;
    EXPECT_DEATH(driver->getParamName(3, 0, &name), "parameter list 3 is outside 0 to 2");
    EXPECT_DEATH(driver->getParamName(-1, 0, &name), "parameter list -1 is outside 0 to 2");
    int index = 0;
    // Creating a parameter on a given list passes the same range check as looking one up.
    EXPECT_DEATH(driver->createParam(3, "X", asynParamInt32, &index), "outside 0 to 2");
}

}  // namespace
