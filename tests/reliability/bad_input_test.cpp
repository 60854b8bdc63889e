// bad_input_test.cpp - what the IOC shell and asyn's clients may hand the
// driver: arguments left out, empty, odd or very long; a port name given
// twice; octet buffers of every length; masks of 0 and all ones; requests
// with unknown reasons and bad addresses.
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynDriver.h>
#include <asynPortClient.h>
#include <asynStandin.h>
#include <iocshStandin.h>

#include "driver_support.h"

using namespace drivertest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

const std::string loginRefused =
    "CAENHV_InitSystem: " + hvsim::resultText(hvsim::resultLoginFailed) + " (num. " +
    std::to_string(hvsim::resultLoginFailed) + ")";
const std::string typeRefused = "Unsupported system type. Only supported types are SYx527 (0-3)";
const std::string longText(5000, 'x');

// A line of the start-up script; @PORT@ stands for a fresh port name.
struct ShellCase {
    std::string line;
    std::string port;   // the port name the line gives
    int status;         // of the script
    std::string error;  // of the configuration; "-" the shell refuses the line, "" it succeeds
};

const ShellCase shellCases[] = {
    {"MorvaneConfig", "", 0, "The port name must be defined"},
    {"MorvaneConfig(\"\")", "", 0, "The port name must be defined"},
    {"MorvaneConfig(@PORT@)", "@PORT@", 0, "The user name must be defined"},
    {"MorvaneConfig(@PORT@, 2, \"\", \"admin\", \"admin\")", "@PORT@", 0,
     "The IP address must be defined"},
    {"MorvaneConfig(@PORT@, \"x\", \"10.0.0.1\", \"admin\", \"admin\")", "@PORT@", 1, "-"},
    {"MorvaneConfig(@PORT@, 99999999999, \"10.0.0.1\", \"admin\", \"admin\")", "@PORT@", 1, "-"},
    {"MorvaneConfig(\"@PORT@, 2", "@PORT@", 1, "-"},
    {"MorvaneConfig(@PORT@, -1, \"10.0.0.1\", \"admin\", \"admin\")", "@PORT@", 0, typeRefused},
    {"MorvaneConfig(@PORT@, 2, \"10.0.0.1 \", \"admin\", \"admin\")", "@PORT@", 0,
     "Invalid IP address"},
    {"MorvaneConfig(@PORT@, 2, \"" + longText + "\", \"admin\", \"admin\")", "@PORT@", 0,
     "Invalid IP address"},
    {"MorvaneConfig(@PORT@, 2, \"10.0.0.1\", \"admin\")", "@PORT@", 0, loginRefused},
    {"MorvaneConfig(@PORT@, 2, \"10.0.0.1\", \"" + longText + "\", \"admin\")", "@PORT@", 0,
     loginRefused},
    {"MorvaneConfig(@PORT@, 2, \"10.0.0.1\", \"admin\", \"" + longText + longText + "\")", "@PORT@",
     0, loginRefused},
    {"MorvaneConfig(@PORT@, 0x2, '10.0.0.1', 'admin', 'admin')", "@PORT@", 0, ""},
    {"MorvaneConfig(@PORT@, 2, \"10.0.0.1\", \"admin\", \"admin\", \"extra\", 7)", "@PORT@", 0, ""},
    {"MorvaneConfig(\"@PORT@\\\"q\", 2, \"10.0.0.1\", \"admin\", \"admin\")", "@PORT@\"q", 0, ""},
    {"MorvaneConfig(@PORT@" + std::string(3000, 'P') + ", 2, 10.0.0.1, admin, admin)",
     "@PORT@" + std::string(3000, 'P'), 0, ""},
};

TEST(BadShellInput, EachLineIsRefusedWithItsReasonOrConfiguresThePort)
{
    registerSupport();
    for (const ShellCase &c : shellCases) {
        hvsim::useCrate(smallCrate());
        const std::string fresh = uniquePort("shell");
        const std::string port = replaced(c.port, "@PORT@", fresh);
        SCOPED_TRACE(replaced(c.line, "@PORT@", fresh).substr(0, 120));
        const ShellRun run = runScript(replaced(c.line, "@PORT@", fresh) + "\n");
        std::remove(infoFilePath(port).c_str());  // not all names are fresh ones
        EXPECT_EQ(run.status, c.status);

        if (c.error == "-") {
            EXPECT_EQ(driverOf(port), nullptr) << "the shell called nothing";
            EXPECT_THAT(run.console.err, Not(IsEmpty())) << "the shell said why";
            continue;
        }
        const std::string refusal = "MorvaneConfig: port '" + port + "' not configured: ";
        if (!c.error.empty()) {
            EXPECT_THAT(run.console.err, HasSubstr(refusal + c.error + "\n"));
            if (!port.empty()) {
                ASSERT_NE(driverOf(port), nullptr);
                EXPECT_EQ(driverOf(port)->getConfigurationError(), c.error);
                EXPECT_THAT(parameters(port), IsEmpty());
            }
            continue;
        }
        EXPECT_THAT(run.console.err, Not(HasSubstr("not configured")));
        ASSERT_NE(driverOf(port), nullptr);
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
        EXPECT_THAT(parameters(port), Not(IsEmpty()));
        epicsInt32 value = 0;
        EXPECT_EQ(asynInt32Client(port.c_str(), 0, "C_HVPWSM").read(&value), asynSuccess);
        EXPECT_EQ(value, 3);
    }
}

// A second configuration under a name already taken would log in again,
// overwrite the first port's file and load records bound to the first
// port's parameters; it is refused before any of that.
TEST(BadShellInput, PortNameGivenTwiceIsRefusedBeforeAnyCrateCall)
{
    registerSupport();
    hvsim::useCrate(smallCrate());
    const std::string port = uniquePort("twice");
    ASSERT_THAT(configure(port).err, IsEmpty());
    Morvane *first = driverOf(port);
    const std::string file = readFile(infoFilePath(port));

    hvsim::CrateDescription other = smallCrate();
    other.slots.clear();
    hvsim::useCrate(other);
    const Console again = configure(port);
    EXPECT_EQ(again.err, "MorvaneConfig: port '" + port +
                             "' not configured: The port name is already in use\n");
    EXPECT_THAT(again.out, IsEmpty());
    EXPECT_THAT(hvsim::calls(), IsEmpty()) << "no log-in";
    EXPECT_EQ(driverOf(port), first);
    EXPECT_EQ(readFile(infoFilePath(port)), file);
    EXPECT_EQ(first->getConfigurationError(), "");
}

TEST(BadShellInput, PrefixCommandWithOddArguments)
{
    registerSupport();
    hvsim::useCrate(crateWith({property("Name", hvsim::propString, hvsim::modeRW, 0, "x")}));
    const std::string longPrefix = std::string(3000, 'L') + ":";
    const struct {
        std::string line;
        std::string prefix;  // in force afterwards
    } cases[] = {
        {"MorvaneSetEpicsPrefix(\"REL:\")", "REL:"},
        {"MorvaneSetEpicsPrefix", "REL:"},
        {"MorvaneSetEpicsPrefix(\"\")", "REL:"},
        {"MorvaneSetEpicsPrefix(A:, B:)", "A:"},
        {"MorvaneSetEpicsPrefix('q\"uote,X=1:')", "q\"uote,X=1:"},
        {"MorvaneSetEpicsPrefix(\"" + longPrefix + "\")", longPrefix},
        {"MorvaneSetEpicsPrefix(\"REL:\")", "REL:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        const std::string port = uniquePort("prefix");
        const ShellRun run =
            runScript(c.line + "\nMorvaneConfig(" + port + ", 2, 10.0.0.1, admin, admin)\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.console.out,
                    HasSubstr("Autogeneration of PVs is enabled with prefix '" + c.prefix + "'\n"));
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
        EXPECT_THAT(parameters(port), ElementsAre("C_NAME Octet"));
    }
}

// A heap buffer of exactly its size, so that the address sanitizer sees a
// byte read or written beyond it.
std::unique_ptr<char[]> exactly(const std::string &bytes)
{
    std::unique_ptr<char[]> buffer(new char[bytes.size()]);
    bytes.copy(buffer.get(), bytes.size());
    return buffer;
}

class ClientInput : public testing::Test {
protected:
    void SetUp() override
    {
        registerSupport();
        hvsim::useCrate(smallCrate());
        port = uniquePort("client");
        ASSERT_THAT(configure(port).err, IsEmpty());
        driver = driverOf(port);
        failedPort = uniquePort("failed");
        configure(failedPort, 9);
        asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
        asynSetTraceMask(failedPort.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    }

    int indexOf(const char *param) const
    {
        int index = -1;
        EXPECT_EQ(driver->findParam(param, &index), asynSuccess);
        return index;
    }

    // A request on an index no object serves: an integer property asked
    // through another interface, or any index of the port whose
    // configuration failed.
    template <typename Call> asynStatus unserved(const std::string &target, Call call)
    {
        asynPortDriver *served = asynStandin::findPort(target.c_str());
        asynUser *user = asynStandin::createAsynUser(target.c_str(), 0);
        user->reason = target == port ? indexOf("C_HVPWSM") : 0;
        served->lock();
        const asynStatus status = call(*served, user);
        served->unlock();
        asynStandin::freeAsynUser(user);
        return status;
    }

    // The driver's own trace lines, without what asyn's own code wrote.
    static std::vector<std::string> driverLines(TraceCapture &trace)
    {
        std::vector<std::string> lines;
        for (const std::string &line : trace.lines()) {
            if (line.rfind("Driver '", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    std::string port;
    std::string failedPort;
    Morvane *driver = nullptr;
};

// A string property takes at most maxChars characters and never reads past
// a NUL; where no object serves the index the base class gets the same text
// and refuses; nothing reads beyond the caller's characters.
TEST_F(ClientInput, OctetWritesOfEveryLength)
{
    const struct {
        const char *what;
        std::string bytes;  // the caller's buffer, exactly
        size_t maxChars;
        std::string text;
    } cases[] = {
        {"maxChars 0", "abc", 0, ""},
        {"no NUL", "abc", 3, "abc"},
        {"fewer than there are", "abcdef", 2, "ab"},
        {"maxChars beyond the buffer's NUL", std::string("ab\0", 3), 1000, "ab"},
        {"a NUL first", std::string("\0bc", 3), 3, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto buffer = exactly(c.bytes);
        size_t nActual = 99;
        EXPECT_EQ(
            asynOctetClient(port.c_str(), 0, "C_NAME").write(buffer.get(), c.maxChars, &nActual),
            asynSuccess);
        EXPECT_EQ(nActual, c.text.size());
        EXPECT_EQ(hvsim::property("Name").text, c.text);

        for (const std::string &target : {port, failedPort}) {
            TraceCapture trace;
            EXPECT_EQ(unserved(target,
                               [&](asynPortDriver &d, asynUser *user) {
                                   return d.writeOctet(user, buffer.get(), c.maxChars, &nActual);
                               }),
                      asynError);
            ASSERT_EQ(driverLines(trace).size(), 1u);
            EXPECT_THAT(driverLines(trace)[0],
                        HasSubstr("Error while writting '" + c.text + "', maxChars '" +
                                  std::to_string(c.maxChars) + "', status '"));
        }
    }

    size_t nActual = 99;
    EXPECT_EQ(asynOctetClient(port.c_str(), 0, "C_NAME").write(nullptr, 0, &nActual), asynSuccess);
    EXPECT_EQ(nActual, 0u);
}

// Into a buffer of exactly maxChars bytes without a NUL: the text and its
// NUL fit, and where nothing is served the buffer is left as it was.
TEST_F(ClientInput, OctetReadsIntoBuffersWithoutNul)
{
    for (const size_t maxChars : {size_t{0}, size_t{1}, size_t{5}, size_t{64}}) {
        SCOPED_TRACE("maxChars " + std::to_string(maxChars));
        const std::string untouched(maxChars, '#');
        const auto buffer = exactly(untouched);
        size_t nActual = 99;
        int eom = 0;
        EXPECT_EQ(
            asynOctetClient(port.c_str(), 0, "C_NAME").read(buffer.get(), maxChars, &nActual, &eom),
            asynSuccess);
        const std::string expected = std::string("crate one").substr(0, maxChars - 1);
        if (maxChars > 0) {
            EXPECT_EQ(std::string(buffer.get()), expected);
            EXPECT_EQ(nActual, expected.size() + 1);
        } else {
            EXPECT_EQ(nActual, 0u);
        }

        for (const std::string &target : {port, failedPort}) {
            const auto unservedBuffer = exactly(untouched);
            EXPECT_EQ(unserved(target,
                               [&](asynPortDriver &d, asynUser *user) {
                                   return d.readOctet(user, unservedBuffer.get(), maxChars,
                                                      &nActual, &eom);
                               }),
                      asynError);
            EXPECT_EQ(std::string(unservedBuffer.get(), maxChars), untouched);
        }
    }
}

// A client that claims a far larger buffer than any text gets an error, not
// an allocation of that size.
TEST_F(ClientInput, OctetReadClaimingAHugeBufferFailsCleanly)
{
    char buffer[8] = "#######";
    size_t nActual = 0;
    int eom = 0;
    const size_t claimed = std::numeric_limits<size_t>::max() / 2;
    for (const std::string &target : {port, failedPort}) {
        EXPECT_EQ(unserved(target,
                           [&](asynPortDriver &d, asynUser *user) {
                               return d.readOctet(user, buffer, claimed, &nActual, &eom);
                           }),
                  asynError);
        EXPECT_STREQ(buffer, "#######");
    }
}

// The read applies the mask, whatever it is; the write sends the whole
// value and shows the mask only in its trace line.
TEST_F(ClientInput, MasksOfNoBitAndEveryBit)
{
    asynUInt32DigitalClient status(port.c_str(), 0, "S00_C00_STATUS");  // 5
    asynUInt32DigitalClient chStat(port.c_str(), 0, "S00_CHSTAT");
    const int chStatIndex = indexOf("S00_CHSTAT");
    const std::string prefix = "Driver 'Morvane', Port '" + port + "', Method '";
    TraceCapture trace;
    epicsUInt32 value = 99;
    EXPECT_EQ(status.read(&value, 0), asynSuccess);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(status.read(&value, 0xFFFFFFFF), asynSuccess);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(chStat.write(0xFFFFFFFF, 0), asynSuccess);
    EXPECT_EQ(hvsim::boardValue(0, "ChStat"), 4294967295.0);
    EXPECT_EQ(chStat.write(6, 0xFFFFFFFF), asynSuccess);
    EXPECT_EQ(hvsim::boardValue(0, "ChStat"), 6.0);
    const std::string chStatPrefix = prefix + "writeUInt32Digital', Function number '" +
                                     std::to_string(chStatIndex) + "', parameter 'S00_CHSTAT' : ";
    EXPECT_THAT(driverLines(trace),
                ElementsAre(HasSubstr("read '0', mask '0'"), HasSubstr("read '5', mask '-1'"),
                            chStatPrefix + "set to '-1', mask '0'",
                            chStatPrefix + "set to '6', mask '-1'"));
}

// Every method with a reason that names no parameter or an address outside
// the port's three: one error line with an empty parameter name, asynError;
// an address outside the three plays no part in finding the object.
TEST_F(ClientInput, UnknownReasonsAndBadAddresses)
{
    const int known = indexOf("S00_C00_V0SET");
    const int count = static_cast<int>(parameters(port).size());
    const std::string text = "abc";  // no NUL in the buffer below
    const auto octet = exactly(text);
    char readBuffer[8];
    using Request = std::function<asynStatus(asynUser *)>;
    const struct {
        const char *method;
        Request call;
    } methods[] = {
        {"readInt32",
         [&](asynUser *u) {
             epicsInt32 v;
             return driver->readInt32(u, &v);
         }},
        {"writeInt32", [&](asynUser *u) { return driver->writeInt32(u, 1); }},
        {"readFloat64",
         [&](asynUser *u) {
             epicsFloat64 v;
             return driver->readFloat64(u, &v);
         }},
        {"writeFloat64", [&](asynUser *u) { return driver->writeFloat64(u, 1.0); }},
        {"readUInt32Digital",
         [&](asynUser *u) {
             epicsUInt32 v;
             return driver->readUInt32Digital(u, &v, 1);
         }},
        {"writeUInt32Digital", [&](asynUser *u) { return driver->writeUInt32Digital(u, 1, 1); }},
        {"readOctet",
         [&](asynUser *u) {
             size_t n;
             int eom;
             return driver->readOctet(u, readBuffer, sizeof readBuffer, &n, &eom);
         }},
        {"writeOctet",
         [&](asynUser *u) {
             size_t n;
             return driver->writeOctet(u, octet.get(), text.size(), &n);
         }},
    };
    for (const auto &m : methods) {
        for (const int reason : {-1, INT_MIN, INT_MAX, count}) {
            for (const int address : {0, 3, -7, 1 << 20}) {
                SCOPED_TRACE(std::string(m.method) + " reason " + std::to_string(reason) +
                             " address " + std::to_string(address));
                asynUser *user = asynStandin::createAsynUser(port.c_str(), address);
                user->reason = reason;
                TraceCapture trace;
                driver->lock();
                EXPECT_EQ(m.call(user), asynError);
                driver->unlock();
                const std::vector<std::string> lines = driverLines(trace);
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_THAT(lines[0], HasSubstr("Function number '" + std::to_string(reason) +
                                                "', parameter '' : Error while "));
                asynStandin::freeAsynUser(user);
            }
        }
        for (const int address : {3, -7, 1 << 20}) {
            asynUser *user = asynStandin::createAsynUser(port.c_str(), address);
            user->reason = known;
            driver->lock();
            const asynStatus status = m.call(user);
            driver->unlock();
            const bool float64 = std::strstr(m.method, "Float64") != nullptr;
            EXPECT_EQ(status, float64 ? asynSuccess : asynError) << m.method << " " << address;
            asynStandin::freeAsynUser(user);
        }
    }
}

}  // namespace
