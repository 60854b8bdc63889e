// startupTest.cpp - MorvaneConfig and MorvaneSetEpicsPrefix without a
// record-name prefix: argument checks, console, crate information file,
// failed configurations, the shell commands of the real IOC shell.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynDriver.h>
#include <asynPortDriver.h>
#include <asynShellCommands.h>
#include <iocsh.h>

#include <CAENHVWrapper.h>

#include "crate.h"
#include "driverSupport.h"

using namespace drivertest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

class Startup : public testing::Test {
protected:
    void SetUp() override
    {
        registerSupport();
        hvsim::useCrate(smallCrate());
        clearLoadCalls();
    }
};

// Whether the simulator saw a log-in since it last forgot its calls.
bool loggedIn()
{
    for (const hvsim::Call &call : hvsim::calls()) {
        if (call.function == "CAENHV_InitSystem") {
            return true;
        }
    }
    return false;
}

struct ArgumentCase {
    const char *port;  // nullptr: a fresh name
    const char *user;
    const char *ipAddr;
    int systemType;
    const char *error;  // "" when the configuration succeeds
};

// The first failing check decides, in the order port name, user name, IP
// address given, IP address valid, system type.
const ArgumentCase argumentCases[] = {
    {"", "", "", 7, "The port name must be defined"},
    {nullptr, "", "", 7, "The user name must be defined"},
    {nullptr, "", "10.0.0.1", 2, "The user name must be defined"},
    {nullptr, "admin", "", 7, "The IP address must be defined"},
    {nullptr, "admin", "localhost", 7, "Invalid IP address"},
    {nullptr, "admin", "10.0.0.256", 2, "Invalid IP address"},
    {nullptr, "admin", "10.0.0", 2, "Invalid IP address"},
    {nullptr, "admin", "::1", 2, "Invalid IP address"},
    {nullptr, "admin", " 10.0.0.1", 2, "Invalid IP address"},
    {nullptr, "admin", "10.0.0.1", -1,
     "Unsupported system type. Only supported types are SYx527 (0-3)"},
    {nullptr, "admin", "10.0.0.1", 4,
     "Unsupported system type. Only supported types are SYx527 (0-3)"},
    {nullptr, "admin", "10.0.0.1", 0, ""},
    {nullptr, "admin", "10.0.0.1", 1, ""},
    {nullptr, "admin", "10.0.0.1", 2, ""},
    {nullptr, "admin", "255.255.255.255", 3, ""},
};

TEST_F(Startup, ArgumentsAreCheckedInOrderBeforeAnyCrateCall)
{
    for (const ArgumentCase &c : argumentCases) {
        const std::string port = c.port != nullptr ? c.port : uniquePort("args");
        SCOPED_TRACE(port + " user '" + c.user + "' ip '" + c.ipAddr + "' type " +
                     std::to_string(c.systemType));
        hvsim::clearCalls();
        const Console console = configure(port, c.systemType, c.ipAddr, c.user);

        Morvane *driver = driverOf(port);
        if (port.empty()) {
            EXPECT_EQ(console.err,
                      "MorvaneConfig: port '' not configured: " + std::string(c.error) + "\n");
            EXPECT_EQ(findAsynPortDriver(""), nullptr) << "refused before any asyn port";
            EXPECT_FALSE(loggedIn());
            continue;
        }
        ASSERT_NE(driver, nullptr) << "the port exists in asyn from the start";
        EXPECT_EQ(driver->getConfigurationError(), c.error);
        if (*c.error != '\0') {
            EXPECT_EQ(console.err,
                      "MorvaneConfig: port '" + port + "' not configured: " + c.error + "\n");
            EXPECT_FALSE(loggedIn());
            EXPECT_THAT(parameters(port), IsEmpty());
        } else {
            EXPECT_THAT(console.err, IsEmpty());
            EXPECT_TRUE(loggedIn());
            EXPECT_THAT(parameters(port), Not(IsEmpty()));
        }
    }
}

const std::string badCharacters = "a port name has no blanks and none of , ( ) \" ' \\ $";

// A port name that is empty, has a blank or a control character, or one of
// , ( ) " ' \ $ (it would break every record's link: the loader takes the
// last two as its own) is refused before any
// asyn port exists and before any crate call; every other character is
// taken.  A refused name is not taken: fixed, it configures.
TEST_F(Startup, PortNamesAreCheckedBeforeAnyPortOrCrateCall)
{
    const struct {
        std::string name;
        std::string error;  // "" the port is configured
    } cases[] = {
        {"", "The port name must be defined"},
        {"A B", badCharacters},
        {" AB", badCharacters},
        {"AB ", badCharacters},
        {"A\tB", badCharacters},
        {"A\nB", badCharacters},
        {"A\rB", badCharacters},
        {"A\x01"
         "B",
         badCharacters},
        {"A\x7f"
         "B",
         badCharacters},
        {"A,B", badCharacters},
        {"A(B", badCharacters},
        {"A)B", badCharacters},
        {"A\"B", badCharacters},
        {"A'B", badCharacters},
        {"A\\B", badCharacters},
        {"A$B", badCharacters},
        {"D${X}", badCharacters},
        {"A-B.c:d[0]+e;f<g>h_i", ""},
        {"A#B@C!D?E%F&G*H=I~J^K|L{M}N`P", ""},
        {"\xc3\xa9t\xc3\xa9", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("'" + c.name + "'");
        const std::string port = c.name.empty() ? "" : uniquePort(c.name);
        hvsim::clearCalls();
        const Console console = configure(port);
        if (c.error.empty()) {
            EXPECT_THAT(console.err, IsEmpty());
            ASSERT_NE(driverOf(port), nullptr);
            EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
            EXPECT_THAT(parameters(port), Not(IsEmpty()));
            EXPECT_THAT(console.out, HasSubstr("Dumping crate information on '" +
                                               infoFilePath(port) + "'... Done\n"));
            continue;
        }
        EXPECT_EQ(console.err,
                  "MorvaneConfig: port '" + port + "' not configured: " + c.error + "\n");
        EXPECT_THAT(console.out, IsEmpty());
        EXPECT_EQ(findAsynPortDriver(port.c_str()), nullptr) << "no asyn port";
        EXPECT_THAT(hvsim::calls(), IsEmpty()) << "no crate call";
        EXPECT_NE(access(infoFilePath(port).c_str(), F_OK), 0) << "no crate information file";
    }
}

// A name that another driver holds in asyn: asyn's base refuses the port
// before any crate call, and the name stays the other driver's.
TEST_F(Startup, PortNameOfAnotherDriverIsRefusedBeforeAnyCrateCall)
{
    const std::string port = uniquePort("taken");
    // asyn keeps it for the life of the process.
    const asynPortDriver *other =
        new asynPortDriver(port.c_str(), 1, asynInt32Mask | asynDrvUserMask, 0, 0, 1, 0, 0);
    hvsim::clearCalls();

    const Console console = [&] {
        const AsynLeaksAllowed allowed;
        return configure(port);
    }();
    EXPECT_EQ(console.err, "MorvaneConfig: port '" + port +
                               "' not configured: asynPortDriver:asynPortDriver ERROR: Can't "
                               "register port: " +
                               port + "\n");
    EXPECT_FALSE(loggedIn());
    EXPECT_EQ(findAsynPortDriver(port.c_str()), other);
    EXPECT_EQ(driverOf(port), nullptr);
    EXPECT_NE(access(infoFilePath(port).c_str(), F_OK), 0) << "no crate information file";
}

// A prefix with a character that record names cannot hold is refused with
// one line and leaves the prefix as it was: this program never has one.
TEST_F(Startup, RefusedPrefixLeavesThePrefixAsItWas)
{
    const std::string reason = "a record name holds only letters, digits and _ - + : [ ] < > ;";
    for (const std::string prefix :
         {"HV,PREC=9", "A B:", "A\tB:", "A.B:", "A$(X):", "A\"B", "A'B", "A=B", "A/B", "A{B}",
          "A\\B", "A(B)", "A*B", "\xc3\xa9:", "A\x01:"}) {
        SCOPED_TRACE(prefix);
        const Console refused = [&] {
            Console console;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_NE(MorvaneSetEpicsPrefix(prefix.c_str()), 0) << "the command fails";
            console.err = testing::internal::GetCapturedStderr();
            console.out = testing::internal::GetCapturedStdout();
            return console;
        }();
        EXPECT_EQ(refused.err,
                  "MorvaneSetEpicsPrefix: prefix '" + prefix + "' refused: " + reason + "\n");
        EXPECT_THAT(refused.out, IsEmpty());

        const std::string port = uniquePort("badprefix");
        const Console console = configure(port);
        EXPECT_THAT(console.err, IsEmpty());
        EXPECT_THAT(console.out, HasSubstr("Autogeneration of PVs is disabled.\n"));
        EXPECT_THAT(loadCalls(), IsEmpty());
    }
}

TEST_F(Startup, ArgumentsLeftOutCountAsEmptyTexts)
{
    const std::string port = uniquePort("nulls");
    testing::internal::CaptureStderr();
    EXPECT_EQ(MorvaneConfig(port.c_str(), 2, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MorvaneConfig: port '" + port + "' not configured: The user name must be defined\n");

    const std::string other = uniquePort("nulls");
    testing::internal::CaptureStderr();
    MorvaneConfig(other.c_str(), 2, nullptr, "admin", nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("not configured: The IP address must be defined"));
}

TEST_F(Startup, PasswordIsPassedOnUncheckedEvenWhenEmpty)
{
    hvsim::CrateDescription crate = smallCrate();
    crate.password = "";
    hvsim::useCrate(crate);
    const std::string port = uniquePort("nopass");
    const Console console = configure(port, 2, "10.0.0.1", "admin", nullptr);
    EXPECT_THAT(console.err, IsEmpty());
    EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
    EXPECT_THAT(console.out, Not(HasSubstr("admin")));
}

// After the crate map: the dump line ending in Done, the autogeneration line.
TEST_F(Startup, ConsoleShowsCrateMapThenDumpThenAutogeneration)
{
    const std::string port = uniquePort("console");
    const Console console = configure(port);
    ASSERT_THAT(console.err, IsEmpty());

    const std::string ruler(29, '=');
    const auto mapStart = console.out.find("\n\n" + ruler + "\nCrate information:\n");
    ASSERT_NE(mapStart, std::string::npos) << console.out;
    EXPECT_THAT(console.out.substr(0, mapStart), HasSubstr("function 'initSystem' : "));

    const auto mapEnd = console.out.rfind(ruler + "\n");
    ASSERT_NE(mapEnd, std::string::npos);
    EXPECT_EQ(console.out.substr(mapEnd + ruler.size() + 1),
              "\n"
              "Dumping crate information on '" +
                  infoFilePath(port) +
                  "'... Done\n"
                  "Autogeneration of PVs is disabled.\n");
}

TEST_F(Startup, CrateInformationFileHoldsTheCrateReport)
{
    const std::string port = uniquePort("info");
    const std::string path = infoFilePath(port);
    {
        std::ofstream old(path);
        old << std::string(100000, 'x') << "\n";  // an older, longer file is replaced
    }
    // The report of the same crate read item by item, logged in first so
    // that the port's crate gets the same handle (the simulator's first)
    // when it logs in afresh; the port reads it with list calls.
    testing::internal::CaptureStdout();
    std::ostringstream expected;
    ICrate::create(2, "10.0.0.1", "admin", "admin")->printInfo(expected, CrateReadings());
    testing::internal::GetCapturedStdout();
    hvsim::useCrate(smallCrate());

    const Console console = configure(port);
    ASSERT_THAT(console.err, IsEmpty());
    EXPECT_THAT(console.out, HasSubstr("Dumping crate information on '" + path + "'... Done\n"));

    const std::string content = readFile(path);
    EXPECT_EQ(content, expected.str());
    EXPECT_EQ(content.rfind(std::string(25, '=') + "\nCrate object information:\n", 0), 0u);
    EXPECT_THAT(content, HasSubstr("Name = Name, Handle = 0, Mode = RW"));
    EXPECT_THAT(content, HasSubstr("Model: A1834"));

    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "whatever the umask, as the discovery cache";
    std::remove(path.c_str());
}

// A path that is a symbolic link or a directory: the dump line says why the
// file could not be written, nothing is written through the link, and the
// configuration goes on.
TEST_F(Startup, UnwritableInformationFileIsReportedAndConfigurationGoesOn)
{
    const std::string target = "/tmp/morvane_driver_test_target_" + std::to_string(getpid());
    {
        std::ofstream keep(target);
        keep << "keep\n";
    }
    struct Case {
        const char *what;
        int error;
    };
    for (const Case c : {Case{"link", ELOOP}, Case{"directory", EISDIR}}) {
        SCOPED_TRACE(c.what);
        const std::string port = uniquePort(c.what);
        const std::string path = infoFilePath(port);
        if (c.error == ELOOP) {
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        }

        const Console console = configure(port);
        EXPECT_THAT(console.out,
                    HasSubstr("Dumping crate information on '" + path + "'... Failed to write '" +
                              path + "': " + std::system_category().message(c.error) +
                              "\nAutogeneration of PVs is disabled.\n"));
        EXPECT_THAT(console.out, Not(HasSubstr("Done")));
        EXPECT_THAT(console.err, IsEmpty());
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
        EXPECT_THAT(parameters(port), Not(IsEmpty()));
        EXPECT_EQ(readFile(target), "keep\n");

        if (c.error == ELOOP) {
            std::remove(path.c_str());
        } else {
            rmdir(path.c_str());
        }
    }
    std::remove(target.c_str());
}

// Whether a temporary file of the information file's writer is left in /tmp.
bool temporaryLeftFor(const std::string &port)
{
    const std::string stem = ".Morvane_" + port + "_crateInfo.txt.";
    std::unique_ptr<DIR, int (*)(DIR *)> directory(opendir("/tmp"), closedir);
    for (const dirent *entry = readdir(directory.get()); entry != nullptr;
         entry = readdir(directory.get())) {
        if (std::string(entry->d_name).rfind(stem, 0) == 0) {
            return true;
        }
    }
    return false;
}

// What is planted at the information file's path in /tmp (sticky): a hard
// link, or a file that another user may write or owns.  The file is replaced
// by one of the IOC's own, never written through; another user's is left
// as it is, with one line.  The victim of a hard link keeps its content.
TEST_F(Startup, PlantedInformationFileIsReplacedOrLeftAloneButNeverWrittenThrough)
{
    constexpr uid_t anotherUser = 12345;
    const std::string theirs = "planted\n";
    const struct {
        const char *what;
        uid_t owner;
        mode_t mode;
        bool hardLink;  // at the path, to a victim elsewhere in /tmp
        bool replaced;
    } cases[] = {
        {"a hard link to a file of this user's", geteuid(), 0644, true, true},
        {"a file of this user's that anyone may write", geteuid(), 0666, false, true},
        {"another user's file that anyone may write", anotherUser, 0666, false, false},
        {"a hard link to another user's file", anotherUser, 0644, true, false},
    };
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string port = uniquePort("planted");
        const std::string path = infoFilePath(port);
        const std::string victim = "/tmp/morvane_driver_test_victim_" + port;
        const std::string planted = c.hardLink ? victim : path;
        {
            std::ofstream file(planted);
            file << theirs;
        }
        ASSERT_EQ(chown(planted.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(planted.c_str(), c.mode), 0);
        if (c.hardLink) {
            ASSERT_EQ(link(victim.c_str(), path.c_str()), 0);
        }

        const Console console = configure(port);
        EXPECT_THAT(console.err, IsEmpty());
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
        EXPECT_THAT(parameters(port), Not(IsEmpty()));
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        if (c.replaced) {
            EXPECT_THAT(console.out,
                        HasSubstr("Dumping crate information on '" + path + "'... Done\n"));
            EXPECT_EQ(
                readFile(path).rfind(std::string(25, '=') + "\nCrate object information:\n", 0),
                0u);
            EXPECT_EQ(info.st_uid, geteuid());
            EXPECT_EQ(info.st_mode & 0777, 0644u) << "no one else may write it";
            EXPECT_EQ(info.st_nlink, 1u);
        } else {
            EXPECT_THAT(console.out,
                        HasSubstr("Dumping crate information on '" + path +
                                  "'... Failed to write '" + path +
                                  "': it belongs to another user (uid 12345) and the directory "
                                  "is sticky; the file is left alone\n"
                                  "Autogeneration of PVs is disabled.\n"));
            EXPECT_EQ(readFile(path), theirs);
            EXPECT_EQ(info.st_uid, anotherUser);
            EXPECT_EQ(info.st_mode & 0777, c.mode);
        }
        if (c.hardLink) {
            EXPECT_EQ(readFile(victim), theirs) << "the victim keeps its content";
        }
        EXPECT_FALSE(temporaryLeftFor(port));
        std::remove(path.c_str());
        std::remove(victim.c_str());
    }
}

// A value the crate refuses to read while the report is written costs the
// file that value only: the file shows it unreadable, one line on standard
// error per item names it, and the port is configured with every parameter,
// which it serves once the crate answers again.
TEST_F(Startup, FailedReadInTheReportShowsTheItemUnreadableAndThePortIsConfigured)
{
    hvsim::useCrate(smallCrate());
    std::vector<std::string> everyParameter;
    {
        const std::string baseline = uniquePort("baseline");
        ASSERT_THAT(configure(baseline).err, IsEmpty());
        everyParameter = parameters(baseline);
    }
    const std::string channel1 = "Crate information: slot 0, channel 1, parameter '";
    const std::string channelRefused = "' unreadable: CAENHV_GetChParam failed: Not answering";
    const struct {
        const char *what;
        const char *call;
        std::optional<int> channel;
        std::optional<std::string> parameter;
        std::vector<std::string> err;
        std::vector<std::string> unreadable;  // the file's lines that show it
        const char *param;                    // one of them, read afterwards
    } cases[] = {
        {"a channel",
         "CAENHV_GetChParam",
         1,
         std::nullopt,
         {channel1 + "V0Set" + channelRefused, channel1 + "IMon" + channelRefused,
          channel1 + "Pw" + channelRefused, channel1 + "Status" + channelRefused,
          channel1 + "ChToGroup" + channelRefused},
         {"Param = V0Set, Mode  = RW, Minval = 0, Maxval = 8000, Units = V, Value = unreadable, "
          "epicsParamName = S00_C01_V0SET",
          "Param = IMon, Mode  = RO, Minval = 0, Maxval = 3000, Units = uA, Value = unreadable, "
          "epicsParamName = S00_C01_IMON",
          "Param = Pw, Mode = RW, On state = On, Off state = Off, Value = unreadable, "
          "epicsParamName = S00_C01_PW",
          "Param = Status, Mode  = RO, Value = unreadable, epicsParamName = S00_C01_STATUS",
          "Param = ChToGroup, Mode  = RW, Value = unreadable, epicsParamName = S00_C01_CHTOGROUP"},
         "S00_C01_V0SET"},
        {"a board parameter",
         "CAENHV_GetBdParam",
         std::nullopt,
         "ChStat",
         {"Crate information: slot 0, parameter 'ChStat' unreadable: CAENHV_GetBdParam failed: "
          "Not answering"},
         {"Param = ChStat, Mode = RW, Value = unreadable, epicsParamName = S00_CHSTAT"},
         "S00_CHSTAT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hvsim::useCrate(smallCrate());
        hvsim::Fault fault;
        fault.call = c.call;
        fault.slot = 0;
        fault.channel = c.channel;
        fault.parameter = c.parameter;
        fault.error = "Not answering";
        hvsim::addFault(fault);
        const std::string port = uniquePort("report");

        const Console console = configure(port);
        std::vector<std::string> errLines;
        std::istringstream err(console.err);
        for (std::string line; std::getline(err, line);) {
            errLines.push_back(line);
        }
        EXPECT_THAT(errLines, testing::ElementsAreArray(c.err));
        EXPECT_THAT(console.out, HasSubstr("Dumping crate information on '" + infoFilePath(port) +
                                           "'... Done\nAutogeneration of PVs is disabled.\n"));
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
        EXPECT_EQ(parameters(port), everyParameter);

        const std::string content = readFile(infoFilePath(port));
        size_t unreadable = 0;
        for (auto at = content.find("Value = unreadable"); at != std::string::npos;
             at = content.find("Value = unreadable", at + 1)) {
            ++unreadable;
        }
        EXPECT_EQ(unreadable, c.unreadable.size());
        for (const std::string &line : c.unreadable) {
            EXPECT_THAT(content, HasSubstr(line));
        }
        EXPECT_THAT(content, HasSubstr("Param = V0Set, Mode  = RW, Minval = 0, Maxval = 8000, "
                                       "Units = V, Value = 100, epicsParamName = S00_C00_V0SET"))
            << "the other values are read";
        EXPECT_THAT(content, HasSubstr("Model: A1834")) << "the file goes on to its end";
        EXPECT_EQ(content.substr(content.size() - 27), std::string(25, '=') + "\n\n");

        hvsim::clearFaults();
        const std::string param = c.param;
        if (param == "S00_CHSTAT") {
            EXPECT_EQ(readUInt32Digital(port, param, 0xFFFFFFFF).status, asynSuccess);
        } else {
            const Reply<epicsFloat64> read = readFloat64(port, param);
            EXPECT_EQ(read.status, asynSuccess);
            EXPECT_EQ(read.value, 101.0);
        }
        std::remove(infoFilePath(port).c_str());
    }
}

// A FIFO at the file's path, with a reader or without, is not written, not
// replaced and not waited on: it is no regular file.  The configuration
// goes on.  A configuration that waits is let go by a reader
// after the time-out, so that the test fails instead of hanging.
TEST_F(Startup, FifoAtTheInformationFilePathIsNotWaitedOn)
{
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "with a reader" : "without a reader");
        const std::string port = uniquePort("fifo");
        const std::string path = infoFilePath(port);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        const int reader = withReader ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;

        std::future<Console> configuring =
            std::async(std::launch::async, [&port] { return configure(port); });
        if (configuring.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the configuration waits on the FIFO";
            const int release = open(path.c_str(), O_RDONLY | O_NONBLOCK);
            char buffer[4096];
            while (configuring.wait_for(std::chrono::milliseconds(10)) !=
                   std::future_status::ready) {
                (void)read(release, buffer, sizeof buffer);
            }
            close(release);
        }
        const Console console = configuring.get();

        EXPECT_THAT(console.out, HasSubstr("Dumping crate information on '" + path +
                                           "'... Failed to write '" + path +
                                           "': not a regular file\nAutogeneration of PVs is "
                                           "disabled.\n"));
        EXPECT_THAT(console.err, IsEmpty());
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
        EXPECT_THAT(parameters(port), Not(IsEmpty()));
        if (withReader) {
            char byte = 0;
            EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
            close(reader);
        }
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO stays";
        unlink(path.c_str());
    }
}

// asyn keeps a port whose configuration failed: whatever reaches it later
// reaches a live object that serves nothing of a crate.
TEST_F(Startup, FailedConfigurationLeavesALivePortWithoutCrate)
{
    hvsim::CrateDescription crate = smallCrate();
    crate.password = "secret";
    hvsim::useCrate(crate);
    const std::string port = uniquePort("refused");

    const Console console = configure(port);
    EXPECT_THAT(console.err, HasSubstr("MorvaneConfig: port '" + port +
                                       "' not configured: CAENHV_InitSystem: "));
    EXPECT_THAT(console.out, Not(HasSubstr("Dumping")));

    Morvane *driver = driverOf(port);
    ASSERT_NE(driver, nullptr);
    EXPECT_THAT(driver->getConfigurationError(), HasSubstr("(num. 4103)"));

    testing::internal::CaptureStdout();
    asynReport(1, port.c_str());
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr(port + " multiDevice:Yes canBlock:Yes autoConnect:Yes\n"));

    TraceCapture trace(port);
    EXPECT_THROW(readInt32(port, "C_HVPWSM"), std::runtime_error);
    EXPECT_THAT(
        trace.lines(),
        ElementsAre("asynPortDriver:drvUserCreate: addr=0, cannot find parameter C_HVPWSM"));

    // Requests of index 0 through asyn's queue, on every interface.
    asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    const ReasonRequests requests(port, 0, 0);
    char text[8] = "";
    EXPECT_EQ(requests.readInt32().status, asynError);
    EXPECT_EQ(requests.readFloat64().status, asynError);
    EXPECT_EQ(requests.readUInt32Digital(1).status, asynError);
    EXPECT_EQ(requests.readOctet(text, sizeof text).status, asynError);
    EXPECT_EQ(requests.writeOctet("x", 1).status, asynError);
    const std::string start = "Driver 'Morvane', Port '" + port + "', Method '";
    const std::string index = "', Function number '0', parameter '' : Error while ";
    const std::string badIndex = "status '" + std::to_string(asynParamBadIndex) + "'";
    EXPECT_THAT(
        trace.driverLines(),
        ElementsAre(start + "readInt32" + index + "reading, " + badIndex,
                    start + "readFloat64" + index + "reading, " + badIndex,
                    start + "readUInt32Digital" + index + "reading, mask '1', " + badIndex,
                    start + "readOctet" + index + "reading, maxChars '8', " + badIndex,
                    start + "writeOctet" + index + "writting 'x', maxChars '1', " + badIndex));
}

// What print writes into a file.
std::string printed(const std::function<void(FILE *)> &print)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&text, &size);
    if (file == nullptr) {
        throw std::system_error(errno, std::generic_category(), "open_memstream");
    }
    print(file);
    fclose(file);
    std::string result(text, size);
    free(text);
    return result;
}

// From level 1 on, a port's report names the release of the HV wrapper
// library right after asyn's "Port:" line; the rest is asyn's own report.
TEST_F(Startup, ReportNamesTheWrapperLibrarysReleaseAfterThePortLine)
{
    const std::string configured = uniquePort("report");
    ASSERT_EQ(configure(configured).err, "");
    hvsim::CrateDescription crate = smallCrate();
    crate.password = "secret";
    hvsim::useCrate(crate);
    const std::string refused = uniquePort("reportRefused");
    ASSERT_THAT(configure(refused).err, HasSubstr("not configured"));
    const std::string release =
        "  HV wrapper library: release " + std::string(CAENHVLibSwRel()) + "; the module reads ";

    for (const std::string &port : {configured, refused}) {
        Morvane *driver = driverOf(port);
        ASSERT_NE(driver, nullptr);
        for (const int details : {0, 1, 2, 3}) {
            SCOPED_TRACE(port + " at level " + std::to_string(details));
            const std::string asyns =
                printed([&](FILE *fp) { driver->asynPortDriver::report(fp, details); });
            std::string report = printed([&](FILE *fp) { driver->report(fp, details); });
            const size_t second = report.find('\n') + 1;
            ASSERT_EQ(report.substr(0, second), "Port: " + port + "\n");
            if (details == 0) {
                EXPECT_EQ(report, asyns);
                continue;
            }
            const size_t end = report.find('\n', second) + 1;
            EXPECT_THAT(report.substr(second, end - second), testing::StartsWith(release));
            EXPECT_EQ(report.erase(second, end - second), asyns);
        }
    }

    // asyn's own command reaches it.
    testing::internal::CaptureStdout();
    asynReport(1, configured.c_str());
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("Port: " + configured + "\n" + release));
    testing::internal::CaptureStdout();
    asynReport(0, configured.c_str());
    EXPECT_THAT(testing::internal::GetCapturedStdout(), Not(HasSubstr("HV wrapper library")));
}

TEST_F(Startup, WithoutPrefixNoRecordIsLoaded)
{
    MorvaneSetEpicsPrefix("");
    MorvaneSetEpicsPrefix(nullptr);
    const std::string port = uniquePort("noprefix");
    const Console console = configure(port);
    EXPECT_THAT(console.out, HasSubstr("Autogeneration of PVs is disabled.\n"));
    EXPECT_THAT(parameters(port), Not(IsEmpty()));
    EXPECT_THAT(loadCalls(), IsEmpty());
    EXPECT_THAT(records(), IsEmpty());
}

TEST_F(Startup, ShellCommandsAreRegisteredAndConfigureAPort)
{
    // help shows a command's usage only when the command is registered.
    const ShellRun help = runScript("help MorvaneConfig MorvaneSetEpicsPrefix\n");
    EXPECT_THAT(help.console.out,
                HasSubstr("MorvaneConfig portName systemType ipAddr userName password\n"));
    EXPECT_THAT(help.console.out, HasSubstr("MorvaneSetEpicsPrefix Prefix\n"));

    const std::string port = uniquePort("shell");
    const ShellRun run = runScript("MorvaneSetEpicsPrefix\n"
                                   "MorvaneSetEpicsPrefix \"\"\n"
                                   "MorvaneConfig(\"" +
                                   port + "\", 2, \"10.0.0.1\", \"admin\", \"admin\")\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.console.err, IsEmpty());
    EXPECT_THAT(run.console.out, HasSubstr("Autogeneration of PVs is disabled.\n"));
    EXPECT_THAT(loadCalls(), IsEmpty());
    ASSERT_NE(driverOf(port), nullptr);
    EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
    EXPECT_THAT(parameters(port), Not(IsEmpty()));
}

}  // namespace
