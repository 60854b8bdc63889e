// secretsTest.cpp - the password goes to the wrapper and nowhere else, for
// refused and accepted log-ins, given as an argument or in a password file;
// password files that cannot be used configure nothing; the crate
// information file is never written through a symbolic link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynDriver.h>
#include <asynShellCommands.h>

#include "driverSupport.h"
#include "reliabilitySupport.h"

using namespace drivertest;
using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// printf conversions in it would show if it ever reached a format.
const std::string secret = "Pw%s%n-7Qz";

bool isLogIn(const hvsim::Call &call)
{
    return call.function == "CAENHV_InitSystem";
}

// The password of every log-in the simulator recorded.
std::vector<std::string> logInPasswords()
{
    std::vector<std::string> passwords;
    for (const hvsim::Call &call : hvsim::calls()) {
        if (isLogIn(call)) {
            passwords.push_back(call.password);
        }
    }
    return passwords;
}

// Every text argument of every wrapper call, but the password of the
// log-ins, and the call log as it prints.
std::string recordedArguments()
{
    std::string text;
    for (const hvsim::Call &call : hvsim::calls()) {
        text += call.toString() + "\n";
        for (const std::string &argument :
             {call.function, call.parameter, call.property, call.value, call.address, call.user}) {
            text += argument + "\n";
        }
        text += isLogIn(call) ? "" : call.password + "\n";
    }
    return text;
}

// Everything a configuration and a few requests leave where people can see
// it: console and error log, error text, crate information file, discovery
// cache and screens, trace lines with every mask bit (the data of asyn's
// own lines as well), the port's report, every field of every record, and
// every argument of the wrapper calls but the log-ins' password.
std::string everythingShown(const std::string &port, const Console &console,
                            const reliability::WrittenFiles &files)
{
    std::string shown = console.out + console.err + readFile(infoFilePath(port)) + files.text();
    const Morvane *driver = driverOf(port);
    shown += driver != nullptr ? driver->getConfigurationError() : "";

    asynSetTraceMask(port.c_str(), 0, -1);
    asynSetTraceIOMask(port.c_str(), 0, ASYN_TRACEIO_ESCAPE);
    {
        TraceCapture trace(port);
        for (const std::string &parameter : parameters(port)) {
            const std::string name = reliability::nameOf(parameter);
            const std::string type = reliability::typeOf(parameter);
            if (type == "Octet") {
                char text[64];
                readOctet(port, name, text, sizeof text);
                writeOctet(port, name, "x", 1);
            } else if (type == "Float64") {
                readFloat64(port, name);
            }
        }
        ReasonRequests(port, 0, 100000).readInt32();
        shown += trace.raw();
    }
    asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR);
    testing::internal::CaptureStdout();
    asynReport(10, port.c_str());
    shown += testing::internal::GetCapturedStdout();

    for (const Record &record : records()) {
        shown += record.type + " " + record.name + "\n";
        for (const auto &[field, value] : record.fields) {
            shown += field + "=" + value + "\n";
        }
    }
    return shown + recordedArguments();
}

// What a configured port has written where people can see it.
void expectWrittenFiles(const std::string &port, const reliability::WrittenFiles &files)
{
    EXPECT_THAT(files.names(), Contains(port + ".discovery.json"))
        << "the discovery cache was searched";
    EXPECT_THAT(files.names(), Contains(EndsWith(".bob"))) << "the screens were searched";
}

TEST(Secrets, PasswordAppearsNowhereForAcceptedAndRefusedLogIns)
{
    registerSupport();
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        hvsim::CrateDescription crate = smallCrate();
        crate.password = accepted ? secret : "another";
        hvsim::useCrate(crate);
        deleteRecords();
        const std::string port = uniquePort("secret");
        const std::string prefix = uniquePrefix("SECRET");
        MorvaneSetEpicsPrefix(prefix.c_str());
        const reliability::WrittenFiles files;

        const Console console =
            reliability::configure(port, 2, "10.0.0.1", "admin", secret.c_str());
        EXPECT_EQ(driverOf(port)->getConfigurationError().empty(), accepted);
        EXPECT_EQ(records().empty(), !accepted);
        const std::string shown = everythingShown(port, console, files);
        if (accepted) {
            EXPECT_THAT(shown, HasSubstr(prefix + "C:NAME")) << "the records were searched";
            EXPECT_THAT(shown, HasSubstr("parameter 'C_NAME' : read 'crate one'"))
                << "the requests' trace lines were searched";
            expectWrittenFiles(port, files);
        }
        EXPECT_THAT(logInPasswords(), AllOf(Not(IsEmpty()), Each(secret)))
            << "the password went to the wrapper";
        EXPECT_THAT(shown, Not(HasSubstr(secret)));
        EXPECT_THAT(shown, Not(HasSubstr("7Qz")));
    }
}

// A start-up script run by the IOC shell, given up on after a time-out: a
// FIFO that the driver opened without O_NONBLOCK would hold it, and is then
// opened from the other end to let it go.
ShellRun runWithTimeOut(const std::string &script, const std::string &fifo)
{
    std::future<ShellRun> running =
        std::async(std::launch::async, [&script] { return reliability::runScript(script); });
    if (running.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the script waits on the FIFO";
        while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                close(writer);
            }
        }
    }
    return running.get();
}

// The password is the first line of the password file, whatever ends it;
// with the file set, MorvaneConfig's password argument is left empty or out.
// The content appears nowhere, also when the crate refuses it, and the IOC
// shell's echo shows only the file's name.
TEST(Secrets, PasswordFileGivesThePasswordAndItsContentAppearsNowhere)
{
    registerSupport();
    const std::string secondLine = "Zz%n-second-9Yx";
    const struct {
        const char *what;
        std::string content;
        const char *argument;  // the password argument of the script's line
        std::string password;  // what goes to the wrapper
        bool accepted;
    } cases[] = {
        {"a line feed after it", secret + "\n" + secondLine + "\n", "\"\"", secret, true},
        {"a carriage return after it", secret + "\r\n" + secondLine, "\"\"", secret, true},
        {"no line end", secret, "\"\"", secret, true},
        {"the argument left out", secret + "\n", nullptr, secret, true},
        {"a password the crate refuses", "wrong" + secret + "\n" + secondLine, "\"\"",
         "wrong" + secret, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hvsim::CrateDescription crate = smallCrate();
        crate.password = secret;
        hvsim::useCrate(crate);
        deleteRecords();
        const reliability::PasswordFile file(c.content);
        const std::string port = uniquePort("pwfile");
        const std::string prefix = uniquePrefix("PWFILE");
        const reliability::WrittenFiles files;
        const ShellRun run = reliability::runScript(
            "MorvaneSetEpicsPrefix(\"" + prefix + "\")\nMorvaneSetPasswordFile(\"" + file.path() +
            "\")\nMorvaneConfig(" + port + ", 2, 10.0.0.1, admin" +
            (c.argument != nullptr ? std::string(", ") + c.argument : std::string()) +
            ")\nMorvaneSetPasswordFile(\"\")\n");
        EXPECT_EQ(run.status, 0);
        ASSERT_NE(driverOf(port), nullptr);
        EXPECT_EQ(driverOf(port)->getConfigurationError().empty(), c.accepted)
            << driverOf(port)->getConfigurationError();
        EXPECT_THAT(run.console.out, HasSubstr("MorvaneSetPasswordFile(\"" + file.path() + "\")"))
            << "the echo of the line";
        const std::string shown = everythingShown(port, run.console, files);
        if (c.accepted) {
            EXPECT_THAT(shown, HasSubstr(prefix + "C:NAME")) << "the records were searched";
            EXPECT_THAT(shown, HasSubstr("parameter 'C_NAME' : read 'crate one'"))
                << "the requests' trace lines were searched";
            expectWrittenFiles(port, files);
        } else {
            EXPECT_THAT(run.console.err, HasSubstr("not configured: CAENHV_InitSystem: "));
        }
        EXPECT_THAT(logInPasswords(), AllOf(Not(IsEmpty()), Each(c.password)))
            << "the first line of the file went to the wrapper";
        EXPECT_THAT(shown, Not(HasSubstr(secret)));
        EXPECT_THAT(shown, Not(HasSubstr("7Qz")));
        EXPECT_THAT(shown, Not(HasSubstr(secondLine)));
    }
}

// Set through the IOC shell, a password file that is not a regular file
// only its owner may read or write, that cannot be read, that holds a NUL
// byte or no password, or that comes with a password argument as well
// refuses the configuration with one line
// before any asyn port exists and before any crate call; the content
// appears nowhere.  With the setting cleared the same name configures.
TEST(Secrets, PasswordFilesThatCannotBeUsedConfigureNothing)
{
    registerSupport();
    hvsim::CrateDescription crate = smallCrate();
    crate.password = secret;
    const reliability::PasswordFile good(secret + "\n");
    const reliability::PasswordFile tooLong(secret + "\n" + std::string(5000, 'x'));
    // What a password file holds that no password is: the wrapper would take
    // the part before a NUL, or an empty password.
    const reliability::PasswordFile withNul(secret.substr(0, 4) + '\0' + secret.substr(4) + "\n");
    const reliability::PasswordFile nulLater(secret + "\n" + '\0' + "\n");
    const reliability::PasswordFile empty("");
    const reliability::PasswordFile emptyLine("\n" + secret + "\n");
    const auto unusable = [](const std::string &path, const std::string &why) {
        return "the password file '" + path + "' cannot be used: " + why;
    };
    const std::string readable = "others than its owner may read or write it (chmod 600)";
    const std::string both = "a password and a password file ('" + good.path() +
                             "') were both given; leave the password empty";
    const auto systemText = [](int error) { return std::system_category().message(error); };
    const struct {
        const char *what;
        std::string path;
        mode_t mode;           // of the good file
        const char *argument;  // the password argument
        std::string reason;
    } cases[] = {
        {"the group may read it", good.path(), 0640, "\"\"", unusable(good.path(), readable)},
        {"the group may write it", good.path(), 0620, "\"\"", unusable(good.path(), readable)},
        {"the group may run it", good.path(), 0610, "\"\"", unusable(good.path(), readable)},
        {"others may read it", good.path(), 0604, "\"\"", unusable(good.path(), readable)},
        {"others may write it", good.path(), 0602, "\"\"", unusable(good.path(), readable)},
        {"a link to a good file", good.link(), 0600, "\"\"",
         unusable(good.link(), systemText(ELOOP))},
        {"a directory", good.directory(), 0600, "\"\"",
         unusable(good.directory(), "it is not a regular file")},
        {"a FIFO", good.fifo(), 0600, "\"\"", unusable(good.fifo(), "it is not a regular file")},
        {"nothing there", good.missing(), 0600, "\"\"",
         unusable(good.missing(), systemText(ENOENT))},
        {"its owner may not read it", good.path(), 0200, "\"\"",
         unusable(good.path(), systemText(EACCES))},
        {"longer than a password file can be", tooLong.path(), 0600, "\"\"",
         unusable(tooLong.path(), "it is longer than a password file can be")},
        {"a NUL in the password", withNul.path(), 0600, "\"\"",
         unusable(withNul.path(), "it holds a NUL byte")},
        {"a NUL after the password", nulLater.path(), 0600, "\"\"",
         unusable(nulLater.path(), "it holds a NUL byte")},
        {"an empty file", empty.path(), 0600, "\"\"", unusable(empty.path(), "it is empty")},
        {"an empty first line", emptyLine.path(), 0600, "\"\"",
         unusable(emptyLine.path(), "its first line is empty")},
        {"a password as well", good.path(), 0600, "admin", both},
        {"a blank as the password", good.path(), 0600, "\" \"", both},
        {"a password as well, the file's mode wrong", good.path(), 0640, "admin", both},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode == 0200 && geteuid() == 0) {
            continue;  // root reads it all the same
        }
        ASSERT_EQ(chmod(good.path().c_str(), c.mode), 0);
        hvsim::useCrate(crate);
        const std::string port = uniquePort("badfile");
        const ShellRun run =
            runWithTimeOut("MorvaneSetPasswordFile(\"" + c.path + "\")\nMorvaneConfig(" + port +
                               ", 2, 10.0.0.1, admin, " + c.argument + ")\n",
                           good.fifo());
        EXPECT_EQ(run.console.err,
                  "MorvaneConfig: port '" + port + "' not configured: " + c.reason + "\n");
        EXPECT_EQ(findAsynPortDriver(port.c_str()), nullptr) << "no asyn port";
        EXPECT_THAT(hvsim::calls(), IsEmpty()) << "no crate call";
        EXPECT_NE(access(infoFilePath(port).c_str(), F_OK), 0) << "no crate information file";
        EXPECT_THAT(run.console.out + run.console.err, Not(HasSubstr(secret)));

        const ShellRun again =
            reliability::runScript("MorvaneSetPasswordFile(\"\")\nMorvaneConfig(" + port +
                                   ", 2, 10.0.0.1, admin, \"" + secret + "\")\n");
        ASSERT_NE(driverOf(port), nullptr);
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
    }
    ASSERT_EQ(chmod(good.path().c_str(), 0600), 0);
}

// A link in place of the file, dangling so that following it would create
// the target, or a port name holding '/' so that the file would be written
// below a directory of that name, which anyone may make in /tmp and point
// elsewhere: nothing is written, the dump line says why and the
// configuration goes on.
TEST(Secrets, InformationFileIsNeverWrittenThroughALink)
{
    registerSupport();
    deleteRecords();
    hvsim::useCrate(smallCrate());
    const std::string elsewhere = "/tmp/morvane_rel_elsewhere_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);

    const std::string dangling = uniquePort("dangling");
    ASSERT_EQ(symlink((elsewhere + "/created").c_str(), infoFilePath(dangling).c_str()), 0);
    const std::string directory = uniquePort("dir");
    const std::string linkedDirectory = "/tmp/Morvane_" + directory;
    ASSERT_EQ(symlink(elsewhere.c_str(), linkedDirectory.c_str()), 0);

    for (const std::string &port : {dangling, directory + "/x"}) {
        SCOPED_TRACE(port);
        MorvaneSetEpicsPrefix(uniquePrefix("LINK").c_str());
        const Console console = reliability::configure(port);
        EXPECT_THAT(console.out, HasSubstr("Dumping crate information on '" + infoFilePath(port) +
                                           "'... Failed to write '" + infoFilePath(port) + "': "));
        EXPECT_THAT(console.out, HasSubstr("Autogeneration of PVs is enabled"));
        EXPECT_THAT(console.err, IsEmpty());
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
    }
    struct stat info {};
    EXPECT_NE(lstat((elsewhere + "/created").c_str(), &info), 0);
    EXPECT_NE(lstat((elsewhere + "/x_crateInfo.txt").c_str(), &info), 0);

    std::remove(infoFilePath(dangling).c_str());
    std::remove(linkedDirectory.c_str());
    std::remove((elsewhere + "/x_crateInfo.txt").c_str());
    rmdir(elsewhere.c_str());
}

}  // namespace
