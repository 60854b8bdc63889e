// secrets_test.cpp - the password goes to the wrapper and nowhere else, for
// refused and accepted log-ins; the crate information file is never written
// through a symbolic link.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynDriver.h>
#include <asynShellCommands.h>

#include "driver_support.h"
#include "reliability_support.h"

using namespace drivertest;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// printf conversions in it would show if it ever reached a format.
const std::string secret = "Pw%s%n-7Qz";

// Everything a configuration and a few requests leave where people can see
// it: console and error log, error text, crate information file, trace
// lines with every mask bit (the data of asyn's own lines as well), the
// port's report, and every field of every record.
std::string everythingShown(const std::string &port, const Console &console)
{
    std::string shown = console.out + console.err + readFile(infoFilePath(port));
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
    return shown;
}

TEST(Secrets, PasswordAppearsNowhereForAcceptedAndRefusedLogIns)
{
    registerSupport();
    MorvaneSetEpicsPrefix("REL:");
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        hvsim::CrateDescription crate = smallCrate();
        crate.password = accepted ? secret : "another";
        hvsim::useCrate(crate);
        deleteRecords();
        const std::string port = uniquePort("secret");

        const Console console =
            reliability::configure(port, 2, "10.0.0.1", "admin", secret.c_str());
        EXPECT_EQ(driverOf(port)->getConfigurationError().empty(), accepted);
        EXPECT_EQ(records().empty(), !accepted);
        const std::string shown = everythingShown(port, console);
        if (accepted) {
            EXPECT_THAT(shown, HasSubstr("REL:C:NAME")) << "the records were searched";
            EXPECT_THAT(shown, HasSubstr("parameter 'C_NAME' : read 'crate one'"))
                << "the requests' trace lines were searched";
        }
        EXPECT_THAT(shown, Not(HasSubstr(secret)));
        EXPECT_THAT(shown, Not(HasSubstr("7Qz")));
    }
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
        const Console console = reliability::configure(port);
        EXPECT_THAT(console.out, HasSubstr("Dumping crate information on '" + infoFilePath(port) +
                                           "'... Failed to write '" + infoFilePath(port) + "': "));
        EXPECT_THAT(console.out, HasSubstr("Autogeneration of PVs is"));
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
