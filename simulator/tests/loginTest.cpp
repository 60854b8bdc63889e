// Log-in, handles, crates at addresses, unreachable crates and HVSIM_CRATE.
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>

#include <gmock/gmock.h>

#include "SimulatorFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct RefusalCase {
    const char *name;
    int systemType, linkType;
    const char *address, *user, *password;
    int result;
    const char *text;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class LogInRefusals : public SimulatorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LogInRefusals, GiveTheCodeAndTheTextForAnUnknownHandle)
{
    const RefusalCase &c = GetParam();
    hvsim::clearCalls();
    int refused = -5;
    EXPECT_EQ(CAENHV_InitSystem(static_cast<CAENHV_SYSTEM_TYPE_t>(c.systemType), c.linkType,
                                const_cast<char *>(c.address), c.user, c.password, &refused),
              c.result);
    EXPECT_EQ(refused, -5) << "no handle is written";
    EXPECT_STREQ(CAENHV_GetError(-1), c.text);
    EXPECT_STREQ(CAENHV_GetError(refused), c.text);
    EXPECT_EQ(error(), "Command successful") << "the open handle keeps its own text";
    ASSERT_EQ(hvsim::calls().size(), 1u);
    EXPECT_EQ(hvsim::calls()[0].function, "CAENHV_InitSystem");
}

// The codes are the vendor's numbers: a refused user name or password is
// 0x1007 where the system tells it apart (SY4527, SY5527), else 0x1004.
INSTANTIATE_TEST_SUITE_P(
    DefaultCrate, LogInRefusals,
    ::testing::Values(RefusalCase{"WrongPasswordOnSY4527", SY4527, 0, "10.0.0.1", "admin", "admin1",
                                  0x1007, "Login failed: wrong user name or password"},
                      RefusalCase{"WrongUserOnSY5527", SY5527, 0, "10.0.0.1", "guest", "admin",
                                  0x1007, "Login failed: wrong user name or password"},
                      RefusalCase{"EmptyPasswordOnSY4527", SY4527, 0, "10.0.0.1", "admin", "",
                                  0x1007, "Login failed: wrong user name or password"},
                      RefusalCase{"WrongPasswordOnSY1527", SY1527, 0, "10.0.0.1", "admin", "admin1",
                                  0x1004, "Login failed"},
                      RefusalCase{"WrongUserOnSY2527", SY2527, 0, "10.0.0.1", "guest", "admin",
                                  0x1004, "Login failed"},
                      RefusalCase{"LinkTypeOtherThanTcpIp", SY4527, 1, "10.0.0.1", "admin", "admin",
                                  0x1006, "Link type not supported: 1 (0 is TCP/IP)"},
                      RefusalCase{
                          "NoAddress", SY4527, 0, nullptr, "admin", "admin", 26,
                          "Function parameter not valid: missing address or handle argument"}),
    [](const auto &info) { return std::string(info.param.name); });

extern "C" int logInWithSystemType(int systemType, int *handle);

TEST_F(SimulatorTest, SystemTypesOutsideZeroToThreeAreRefused)
{
    for (int type : {-1, 4, 7}) {
        int refused = -5;
        EXPECT_EQ(logInWithSystemType(type, &refused), 26);
        EXPECT_EQ(refused, -5);
        EXPECT_EQ(CAENHV_GetError(-1), "Function parameter not valid: system type " +
                                           std::to_string(type) + " (the simulator serves 0 to 3)");
    }
    for (int type : {0, 1, 2, 3}) {
        int accepted = -5;
        EXPECT_EQ(logInWithSystemType(type, &accepted), 0) << "any of the four logs in";
        EXPECT_GT(accepted, handle);
    }
}

TEST_F(SimulatorTest, EachLogInGetsTheNextHandleOnTheSameCrate)
{
    EXPECT_EQ(handle, 0) << "handles count from 0";
    const int second = logIn("10.9.9.9");
    EXPECT_EQ(second, 1) << "a single crate answers at any address";
    const ushort channel = 2;
    float written = 777;
    ASSERT_EQ(CAENHV_SetChParam(second, 1, "V0Set", 1, &channel, &written), 0);
    float read = 0;
    ASSERT_EQ(CAENHV_GetChParam(handle, 1, "V0Set", 1, &channel, &read), 0);
    EXPECT_EQ(read, 777);

    hvsim::useCrate(hvsim::defaultCrate());
    EXPECT_EQ(CAENHV_GetSysPropInfo(second, "Name", nullptr, nullptr), 6)
        << "a new crate forgets the handles";
    EXPECT_EQ(logIn(), 0);
}

class MultiCrateFile : public SimulatorTest {
protected:
    void SetUp() override
    {
        path = ::testing::TempDir() + "hvsim_two_crates_" + std::to_string(getpid()) + ".json";
        std::ofstream(path) << R"({"crates": [
            {"address": "10.0.0.1", "properties": [{"name": "Name", "type": "string", "value": "first"}]},
            {"address": "10.0.0.2", "user": "op", "password": "pw",
             "properties": [{"name": "Name", "type": "string", "value": "second"}]}
        ]})";
        hvsim::useCrateFile(path);
    }

    std::string nameAt(const char *address, const char *user, const char *password)
    {
        const int h = logIn(address, user, password);
        char name[4096] = {};
        EXPECT_EQ(CAENHV_GetSysProp(h, "Name", name), 0);
        return name;
    }

    std::string path;
};

TEST_F(MultiCrateFile, EachAddressReachesItsCrate)
{
    EXPECT_EQ(nameAt("10.0.0.2", "op", "pw"), "second");
    EXPECT_EQ(nameAt("10.0.0.1", "admin", "admin"), "first");
    EXPECT_EQ(hvsim::property("Name", 1).text, "second");
}

TEST_F(MultiCrateFile, UnknownAddressIsASocketErrorAndPasswordsArePerCrate)
{
    int h = -1;
    EXPECT_EQ(CAENHV_InitSystem(SY4527, 0, const_cast<char *>("10.0.0.3"), "admin", "admin", &h),
              28);
    EXPECT_STREQ(CAENHV_GetError(h), "Socket error");
    EXPECT_EQ(CAENHV_InitSystem(SY4527, 0, const_cast<char *>("10.0.0.2"), "admin", "admin", &h),
              0x1007);
}

TEST_F(SimulatorTest, UnreachableCrateTimesOutUntilBackAndRefusesLogIns)
{
    hvsim::setReachable(false);
    char name[4096];
    EXPECT_EQ(CAENHV_GetSysProp(handle, "Name", name), 4);
    EXPECT_EQ(error(), "Time-out in server communication");
    ushort count = 0;
    char *names = nullptr;
    EXPECT_EQ(CAENHV_GetSysPropList(handle, &count, &names), 4);
    int other = -1;
    EXPECT_EQ(
        CAENHV_InitSystem(SY4527, 0, const_cast<char *>("10.0.0.1"), "admin", "admin", &other), 28);
    EXPECT_STREQ(CAENHV_GetError(other), "Socket error");
    EXPECT_TRUE(hvsim::sessionOpen(handle)) << "a cut link does not end the session";

    hvsim::setReachable(true);
    EXPECT_EQ(CAENHV_GetSysProp(handle, "Name", name), 0) << "the handle survives";
    EXPECT_EQ(error(), "Command successful");
}

class CrateFromEnvironment : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("HVSIM_CRATE");
        hvsim::reset();
    }

    void use(const std::string &path)
    {
        setenv("HVSIM_CRATE", path.c_str(), 1);
        hvsim::reset();
    }

    std::string write(const char *name, const char *json)
    {
        const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
        std::ofstream(path) << json;
        return path;
    }
};

TEST_F(CrateFromEnvironment, LoadsTheNamedFileOnFirstUse)
{
    use(write("hvsim_env_good.json", R"({"systemType": 0, "user": "u", "password": "p",
                                         "slots": [null, {"model": "M1", "channels": 4}]})"));
    EXPECT_EQ(hvsim::crate().systemType, 0);
    int h = -1;
    ASSERT_EQ(CAENHV_InitSystem(SY1527, 0, const_cast<char *>("1.2.3.4"), "u", "p", &h), 0);
    char *names = nullptr;
    int count = -1;
    ASSERT_EQ(CAENHV_GetChParamInfo(h, 1, 3, &names, &count), 0);
    std::free(names);
    EXPECT_EQ(count, 0);
}

TEST_F(CrateFromEnvironment, BadFileRefusesEveryLogInWithTheReason)
{
    const std::string path = write("hvsim_env_bad.json", R"({"slots": [{"model": 5}]})");
    use(path);
    int h = -1;
    EXPECT_EQ(CAENHV_InitSystem(SY4527, 0, const_cast<char *>("1.2.3.4"), "admin", "admin", &h), 1);
    const std::string text = CAENHV_GetError(h);
    EXPECT_THAT(text, StartsWith("System error: HVSIM_CRATE: "));
    EXPECT_THAT(text, HasSubstr(path));
    EXPECT_THAT(text, HasSubstr("slots[0].model: expected a text, found 5"));
    EXPECT_THROW(hvsim::crate(), std::runtime_error);
}

TEST_F(CrateFromEnvironment, EmptyOrUnsetMeansTheDefaultCrate)
{
    for (const char *value : {static_cast<const char *>(""), static_cast<const char *>(nullptr)}) {
        if (value != nullptr) {
            setenv("HVSIM_CRATE", value, 1);
        } else {
            unsetenv("HVSIM_CRATE");
        }
        hvsim::reset();
        EXPECT_EQ(hvsim::crate().slots.size(), hvsim::defaultCrate().slots.size());
        EXPECT_EQ(logIn(), 0);
    }
}

}  // namespace
