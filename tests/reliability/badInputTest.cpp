// badInputTest.cpp - what the IOC shell and asyn's clients may hand the
// driver: arguments left out, empty, odd or very long; a port name given
// twice; octet buffers of every length; masks of 0 and all ones; requests
// with unknown reasons and bad addresses.
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynDriver.h>
#include <asynShellCommands.h>

#include "driverSupport.h"
#include "reliabilitySupport.h"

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
    "CAENHV_InitSystem: " + hvsim::resultText(hvsim::resultUserPasswordFailed) + " (num. " +
    std::to_string(hvsim::resultUserPasswordFailed) + ")";
const std::string typeRefused = "Unsupported system type. Only supported types are SYx527 (0-3)";
const std::string nameUndefined = "The port name must be defined";
const std::string nameRefused = "a port name has no blanks and none of , ( ) \" ' \\ $";
const std::string longText(5000, 'x');

// A line of the start-up script; @PORT@ stands for a fresh port name.  The
// real IOC shell reports a line it cannot parse and goes on; the script
// still ends with status 0.
struct ShellCase {
    std::string line;
    std::string port;  // the port name the line gives
    // The shell's reason for not calling the command at all; "" it calls it.
    std::string shellError;
    // The error of the configuration; "" it succeeds.
    std::string error;
};

const ShellCase shellCases[] = {
    {"MorvaneConfig", "", "", nameUndefined},
    {"MorvaneConfig(\"\")", "", "", nameUndefined},
    {"MorvaneConfig(\"@PORT@ x\", 2, 10.0.0.1, admin, admin)", "@PORT@ x", "", nameRefused},
    {"MorvaneConfig(\"@PORT@\tx\", 2, 10.0.0.1, admin, admin)", "@PORT@\tx", "", nameRefused},
    {"MorvaneConfig(\"@PORT@,x\", 2, 10.0.0.1, admin, admin)", "@PORT@,x", "", nameRefused},
    {"MorvaneConfig(\"@PORT@(x)\", 2, 10.0.0.1, admin, admin)", "@PORT@(x)", "", nameRefused},
    {"MorvaneConfig(\"@PORT@'x\", 2, 10.0.0.1, admin, admin)", "@PORT@'x", "", nameRefused},
    {"MorvaneConfig(@PORT@)", "@PORT@", "", "The user name must be defined"},
    {"MorvaneConfig(@PORT@, 2, \"\", \"admin\", \"admin\")", "@PORT@", "",
     "The IP address must be defined"},
    {"MorvaneConfig(@PORT@, \"x\", \"10.0.0.1\", \"admin\", \"admin\")", "@PORT@",
     "Illegal integer 'x'", ""},
    {"MorvaneConfig(\"@PORT@, 2", "@PORT@", "Unbalanced quote.", ""},
    {"MorvaneConfig(\"@PORT@\\\"q\", 2, \"10.0.0.1\", \"admin\", \"admin\")", "@PORT@\"q",
     "Unbalanced quote.", ""},
    // The shell takes a number beyond int and passes on its low 32 bits.
    {"MorvaneConfig(@PORT@, 99999999999, \"10.0.0.1\", \"admin\", \"admin\")", "@PORT@", "",
     typeRefused},
    {"MorvaneConfig(@PORT@, -1, \"10.0.0.1\", \"admin\", \"admin\")", "@PORT@", "", typeRefused},
    {"MorvaneConfig(@PORT@, 2, \"10.0.0.1 \", \"admin\", \"admin\")", "@PORT@", "",
     "Invalid IP address"},
    {"MorvaneConfig(@PORT@, 2, \"" + longText + "\", \"admin\", \"admin\")", "@PORT@", "",
     "Invalid IP address"},
    {"MorvaneConfig(@PORT@, 2, \"10.0.0.1\", \"admin\")", "@PORT@", "", loginRefused},
    {"MorvaneConfig(@PORT@, 2, \"10.0.0.1\", \"" + longText + "\", \"admin\")", "@PORT@", "",
     loginRefused},
    {"MorvaneConfig(@PORT@, 2, \"10.0.0.1\", \"admin\", \"" + longText + longText + "\")", "@PORT@",
     "", loginRefused},
    {"MorvaneConfig(@PORT@, 0x2, '10.0.0.1', 'admin', 'admin')", "@PORT@", "", ""},
    {"MorvaneConfig(@PORT@, 2, \"10.0.0.1\", \"admin\", \"admin\", \"extra\", 7)", "@PORT@", "",
     ""},
    {"MorvaneConfig('@PORT@\"q', 2, \"10.0.0.1\", \"admin\", \"admin\")", "@PORT@\"q", "",
     nameRefused},
    {"MorvaneConfig(@PORT@" + std::string(3000, 'P') + ", 2, 10.0.0.1, admin, admin)",
     "@PORT@" + std::string(3000, 'P'), "", ""},
};

TEST(BadShellInput, EachLineIsRefusedWithItsReasonOrConfiguresThePort)
{
    registerSupport();
    for (const ShellCase &c : shellCases) {
        deleteRecords();
        hvsim::useCrate(smallCrate());
        const std::string fresh = uniquePort("shell");
        const std::string port = replaced(c.port, "@PORT@", fresh);
        SCOPED_TRACE(replaced(c.line, "@PORT@", fresh).substr(0, 120));
        const ShellRun run = reliability::runScript(replaced(c.line, "@PORT@", fresh) + "\n");
        std::remove(infoFilePath(port).c_str());  // not all names are fresh ones
        EXPECT_EQ(run.status, 0);

        if (!c.shellError.empty()) {
            EXPECT_EQ(driverOf(port), nullptr) << "the shell called nothing";
            EXPECT_THAT(run.console.err, HasSubstr(c.shellError));
            continue;
        }
        const std::string refusal = "MorvaneConfig: port '" + port + "' not configured: ";
        if (!c.error.empty()) {
            EXPECT_THAT(run.console.err, HasSubstr(refusal + c.error + "\n"));
            if (c.error == nameUndefined || c.error == nameRefused) {
                EXPECT_EQ(findAsynPortDriver(port.c_str()), nullptr) << "no asyn port";
                EXPECT_THAT(hvsim::calls(), IsEmpty()) << "no crate call";
            } else {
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
        const auto read = readInt32(port, "C_HVPWSM");
        EXPECT_EQ(read.status, asynSuccess);
        EXPECT_EQ(read.value, 3);
    }
}

// A second configuration under a name already taken would log in again,
// overwrite the first port's file and load records bound to the first
// port's parameters; it is refused before any of that.
TEST(BadShellInput, PortNameGivenTwiceIsRefusedBeforeAnyCrateCall)
{
    registerSupport();
    deleteRecords();
    hvsim::useCrate(smallCrate());
    const std::string port = uniquePort("twice");
    ASSERT_THAT(reliability::configure(port).err, IsEmpty());
    Morvane *first = driverOf(port);
    const std::string file = readFile(infoFilePath(port));

    hvsim::CrateDescription other = smallCrate();
    other.slots.clear();
    hvsim::useCrate(other);
    clearLoadCalls();
    const Console again = reliability::configure(port);
    EXPECT_EQ(again.err, "MorvaneConfig: port '" + port +
                             "' not configured: The port name is already in use\n");
    EXPECT_THAT(again.out, IsEmpty());
    EXPECT_THAT(hvsim::calls(), IsEmpty()) << "no log-in";
    EXPECT_THAT(loadCalls(), IsEmpty()) << "no records";
    EXPECT_EQ(driverOf(port), first);
    EXPECT_EQ(readFile(infoFilePath(port)), file);
    EXPECT_EQ(first->getConfigurationError(), "");
}

// Each line sets a prefix or leaves the one before; the next port loads
// records under it unless another port has, or its record names would be
// too long.
TEST(BadShellInput, PrefixCommandWithOddArguments)
{
    registerSupport();
    hvsim::useCrate(crateWith({property("Name", hvsim::propString, hvsim::modeRW, 0, "x")}));
    const std::string refusedLine = "MorvaneSetEpicsPrefix: prefix '";
    const std::string reason =
        "' refused: a record name holds only letters, digits and _ - + : [ ] < > ;\n";
    const std::string longPrefix = std::string(3000, 'L') + ":";
    const struct {
        std::string line;
        std::string prefix;   // in force afterwards
        std::string refused;  // the prefix the line refuses
    } cases[] = {
        {"MorvaneSetEpicsPrefix(\"ODD:\")", "ODD:", ""},
        {"MorvaneSetEpicsPrefix", "ODD:", ""},
        {"MorvaneSetEpicsPrefix(\"\")", "ODD:", ""},
        {"MorvaneSetEpicsPrefix(A:, B:)", "A:", ""},
        {"MorvaneSetEpicsPrefix('q\"uote,X=1:')", "A:", "q\"uote,X=1:"},
        {"MorvaneSetEpicsPrefix(\"" + longPrefix + "\")", longPrefix, ""},
        {"MorvaneSetEpicsPrefix(\"ODD2:\")", "ODD2:", ""},
        {"MorvaneSetEpicsPrefix(\"a b:\")", "ODD2:", "a b:"},
        {"MorvaneSetEpicsPrefix(\"ODD3:{X}\")", "ODD2:", "ODD3:{X}"},
        {"MorvaneSetEpicsPrefix(\"ODD4.:\")", "ODD2:", "ODD4.:"},
        {"MorvaneSetEpicsPrefix(\"ODD5:\")", "ODD5:", ""},
    };
    // The longest record name of the port: DRV:LINK_ERROR:Rd (C:NAME:Rd is
    // the crate's own longest).
    constexpr size_t longestName = 17;
    std::map<std::string, std::string> loadedBy;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        deleteRecords();
        clearLoadCalls();
        const std::string port = uniquePort("prefix");
        const ShellRun run = reliability::runScript(c.line + "\nMorvaneConfig(" + port +
                                                    ", 2, 10.0.0.1, admin, admin)\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(driverOf(port)->getConfigurationError(), "");
        EXPECT_THAT(parameters(port), ElementsAre("C_NAME Octet"));

        std::string err = c.refused.empty() ? "" : refusedLine + c.refused + reason;
        const std::string noRecords = "MorvaneConfig: port '" + port + "': no records loaded: ";
        const auto user = loadedBy.find(c.prefix);
        const bool loads = user == loadedBy.end() && c.prefix.size() + longestName <= 60;
        if (user != loadedBy.end()) {
            err += noRecords + "the prefix '" + c.prefix + "' is already used by the records of " +
                   "port '" + user->second + "'\n";
        } else if (!loads) {
            err += noRecords + "its longest record name would have " +
                   std::to_string(c.prefix.size() + longestName) +
                   " characters, more than the 60 EPICS allows; the prefix may have at most " +
                   std::to_string(60 - longestName) + " characters for this crate\n";
        } else {
            loadedBy[c.prefix] = port;
        }
        EXPECT_EQ(run.console.err, err);
        EXPECT_EQ(loadCalls().size(), loads ? 2u : 0u);
        if (loads) {
            EXPECT_THAT(
                run.console.out,
                HasSubstr("Autogeneration of PVs is enabled with prefix '" + c.prefix + "'\n"));
            EXPECT_TRUE(findRecord(c.prefix + "C:NAME:St"));
        } else {
            EXPECT_THAT(run.console.out, Not(HasSubstr("Autogeneration")));
        }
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
        deleteRecords();
        hvsim::useCrate(smallCrate());
        port = uniquePort("client");
        MorvaneSetEpicsPrefix(uniquePrefix("CLIENT").c_str());
        ASSERT_THAT(reliability::configure(port).err, IsEmpty());
        driver = driverOf(port);
        ASSERT_NE(driver, nullptr);
        failedPort = uniquePort("failed");
        reliability::configure(failedPort, 9);
        asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
        asynSetTraceMask(failedPort.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    }

    int indexOf(const char *param) const
    {
        int index = -1;
        EXPECT_EQ(driver->findParam(param, &index), asynSuccess);
        return index;
    }

    // Requests through asyn's queue on an index no object serves: an
    // integer property asked through another interface, or any index of the
    // port whose configuration failed.
    ReasonRequests unserved(const std::string &target) const
    {
        return ReasonRequests(target, 0, target == port ? indexOf("C_HVPWSM") : 0);
    }

    std::string port;
    std::string failedPort;
    Morvane *driver = nullptr;
};

// A string property takes at most maxChars characters and never reads past
// a NUL; where no object serves the index asyn's base class gets the same
// text.  On the port without parameters it refuses the index; on an integer
// parameter it stores nothing, yet answers success with nActual maxChars
// (asyn R4-39 returns the status of the callbacks after the refused store).
// Nothing reads beyond the caller's characters.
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
        const std::string maxChars = std::to_string(c.maxChars);
        {
            TraceCapture trace(port);
            const auto written = writeOctet(port, "C_NAME", buffer.get(), c.maxChars);
            EXPECT_EQ(written.status, asynSuccess);
            EXPECT_EQ(written.value, c.text.size());
            EXPECT_EQ(hvsim::property("Name").text, c.text);
            EXPECT_THAT(trace.driverLines(),
                        ElementsAre(HasSubstr("parameter 'C_NAME' : set to '" + c.text +
                                              "', maxChars '" + maxChars + "', nActual '" +
                                              std::to_string(c.text.size()) + "'")));
        }
        {
            TraceCapture trace(port);
            const auto base = unserved(port).writeOctet(buffer.get(), c.maxChars);
            EXPECT_EQ(base.status, asynSuccess);
            EXPECT_EQ(base.value, c.maxChars);
            EXPECT_THAT(trace.driverLines(),
                        ElementsAre(HasSubstr("set to '" + c.text + "', maxChars '" + maxChars +
                                              "', nActual '" + maxChars + "'")));
            EXPECT_EQ(readInt32(port, "C_HVPWSM").value, 3) << "nothing stored";
        }
        TraceCapture trace(failedPort);
        EXPECT_EQ(unserved(failedPort).writeOctet(buffer.get(), c.maxChars).status, asynError);
        EXPECT_THAT(
            trace.driverLines(),
            ElementsAre(HasSubstr("Error while writting '" + c.text + "', maxChars '" + maxChars +
                                  "', status '" + std::to_string(asynParamBadIndex) + "'")));
    }

    TraceCapture trace(port);
    const auto nothing = writeOctet(port, "C_NAME", nullptr, 0);
    EXPECT_EQ(nothing.status, asynSuccess);
    EXPECT_EQ(nothing.value, 0u);
}

// Into a buffer of exactly maxChars bytes without a NUL: the text and its
// NUL fit, and where no object serves the index the buffer is left as it
// was.  asyn's base class refuses an integer parameter read as text, except
// into no room at all, where it does not look at the parameter.
TEST_F(ClientInput, OctetReadsIntoBuffersWithoutNul)
{
    for (const size_t maxChars : {size_t{0}, size_t{1}, size_t{5}, size_t{64}}) {
        SCOPED_TRACE("maxChars " + std::to_string(maxChars));
        const std::string untouched(maxChars, '#');
        const auto buffer = exactly(untouched);
        TraceCapture served(port);
        const auto read = readOctet(port, "C_NAME", buffer.get(), maxChars);
        EXPECT_EQ(read.status, asynSuccess);
        EXPECT_THAT(served.driverLines(), ElementsAre(HasSubstr("parameter 'C_NAME' : read '")));
        const std::string expected = std::string("crate one").substr(0, maxChars - 1);
        if (maxChars > 0) {
            EXPECT_EQ(std::string(buffer.get()), expected);
            EXPECT_EQ(read.value, expected.size() + 1);
        } else {
            EXPECT_EQ(read.value, 0u);
        }

        for (const std::string &target : {failedPort, port}) {
            const bool baseServes = target == port && maxChars == 0;
            const auto unservedBuffer = exactly(untouched);
            std::optional<TraceCapture> other;
            TraceCapture &trace = target == port ? served : other.emplace(target);
            const size_t before = trace.driverLines().size();
            EXPECT_EQ(unserved(target).readOctet(unservedBuffer.get(), maxChars).status,
                      baseServes ? asynSuccess : asynError);
            EXPECT_EQ(std::string(unservedBuffer.get(), maxChars), untouched);
            EXPECT_EQ(trace.driverLines().size(), before + 1);
        }
    }
}

// A client that claims a far larger buffer than any text gets an error, not
// an allocation of that size.
TEST_F(ClientInput, OctetReadClaimingAHugeBufferFailsCleanly)
{
    char buffer[8] = "#######";
    const size_t claimed = std::numeric_limits<size_t>::max() / 2;
    for (const std::string &target : {port, failedPort}) {
        TraceCapture trace(target);
        EXPECT_EQ(unserved(target).readOctet(buffer, claimed).status, asynError);
        EXPECT_STREQ(buffer, "#######");
        EXPECT_THAT(trace.driverLines(), ElementsAre(HasSubstr("Error while reading, maxChars '" +
                                                               std::to_string(claimed) + "'")));
    }
}

// The read applies the mask, whatever it is; the write sends the whole
// value and shows the mask only in its trace line.
TEST_F(ClientInput, MasksOfNoBitAndEveryBit)
{
    const int chStatIndex = indexOf("S00_CHSTAT");
    const std::string prefix = "Driver 'Morvane', Port '" + port + "', Method '";
    TraceCapture trace(port);
    const auto none = readUInt32Digital(port, "S00_C00_STATUS", 0);  // 5 on the crate
    EXPECT_EQ(none.status, asynSuccess);
    EXPECT_EQ(none.value, 0u);
    const auto every = readUInt32Digital(port, "S00_C00_STATUS", 0xFFFFFFFF);
    EXPECT_EQ(every.status, asynSuccess);
    EXPECT_EQ(every.value, 5u);
    EXPECT_EQ(writeUInt32Digital(port, "S00_CHSTAT", 0xFFFFFFFF, 0).status, asynSuccess);
    EXPECT_EQ(hvsim::boardValue(0, "ChStat"), 4294967295.0);
    EXPECT_EQ(writeUInt32Digital(port, "S00_CHSTAT", 6, 0xFFFFFFFF).status, asynSuccess);
    EXPECT_EQ(hvsim::boardValue(0, "ChStat"), 6.0);
    const std::string chStatPrefix = prefix + "writeUInt32Digital', Function number '" +
                                     std::to_string(chStatIndex) + "', parameter 'S00_CHSTAT' : ";
    EXPECT_THAT(trace.driverLines(),
                ElementsAre(HasSubstr("read '0', mask '0'"), HasSubstr("read '5', mask '-1'"),
                            chStatPrefix + "set to '-1', mask '0'",
                            chStatPrefix + "set to '6', mask '-1'"));
}

// Every request of the eight methods, by reason and on a port address.
struct Method {
    const char *name;
    std::function<asynStatus(const ReasonRequests &)> queued;
    // The same request as a direct call of the driver's method.
    std::function<asynStatus(Morvane &, asynUser *)> direct;
};

const std::string octetText = "abc";  // no NUL in the caller's buffer

std::vector<Method> methods()
{
    static char readBuffer[8];
    static const auto octet = exactly(octetText);
    return {
        {"readInt32", [](const ReasonRequests &r) { return r.readInt32().status; },
         [](Morvane &d, asynUser *u) {
             epicsInt32 v;
             return d.readInt32(u, &v);
         }},
        {"writeInt32", [](const ReasonRequests &r) { return r.writeInt32(1).status; },
         [](Morvane &d, asynUser *u) { return d.writeInt32(u, 1); }},
        {"readFloat64", [](const ReasonRequests &r) { return r.readFloat64().status; },
         [](Morvane &d, asynUser *u) {
             epicsFloat64 v;
             return d.readFloat64(u, &v);
         }},
        {"writeFloat64", [](const ReasonRequests &r) { return r.writeFloat64(1.0).status; },
         [](Morvane &d, asynUser *u) { return d.writeFloat64(u, 1.0); }},
        {"readUInt32Digital", [](const ReasonRequests &r) { return r.readUInt32Digital(1).status; },
         [](Morvane &d, asynUser *u) {
             epicsUInt32 v;
             return d.readUInt32Digital(u, &v, 1);
         }},
        {"writeUInt32Digital",
         [](const ReasonRequests &r) { return r.writeUInt32Digital(1, 1).status; },
         [](Morvane &d, asynUser *u) { return d.writeUInt32Digital(u, 1, 1); }},
        {"readOctet",
         [](const ReasonRequests &r) { return r.readOctet(readBuffer, sizeof readBuffer).status; },
         [](Morvane &d, asynUser *u) {
             size_t n;
             int eom;
             return d.readOctet(u, readBuffer, sizeof readBuffer, &n, &eom);
         }},
        {"writeOctet",
         [](const ReasonRequests &r) { return r.writeOctet(octet.get(), octetText.size()).status; },
         [](Morvane &d, asynUser *u) {
             size_t n;
             return d.writeOctet(u, octet.get(), octetText.size(), &n);
         }},
    };
}

// A method called as asyn's interface layer calls it, with the driver locked.
asynStatus callDirectly(Morvane &driver, const Method &method, const std::string &port, int address,
                        int reason)
{
    const PortUser user(port, address);
    user.get()->reason = reason;
    driver.lock();
    const asynStatus status = method.direct(driver, user.get());
    driver.unlock();
    return status;
}

// A reason that names no parameter: asynError and one error line with an
// empty parameter name, on the address the port's users have (a negative
// one reaches the port itself, which the driver takes for address 0).
TEST_F(ClientInput, UnknownReasonsThroughAsyn)
{
    const int count = static_cast<int>(parameters(port, true).size());
    for (const Method &m : methods()) {
        for (const int reason : {-1, INT_MIN, INT_MAX, count}) {
            for (const int address : {0, 2, -7}) {
                SCOPED_TRACE(std::string(m.name) + " reason " + std::to_string(reason) +
                             " address " + std::to_string(address));
                TraceCapture trace(port, address < 0 ? -1 : address);
                EXPECT_EQ(m.queued(ReasonRequests(port, address, reason)), asynError);
                const std::vector<std::string> lines = trace.driverLines();
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_THAT(lines[0], HasSubstr("Function number '" + std::to_string(reason) +
                                                "', parameter '' : Error while "));
            }
        }
    }
}

// asyn's queue holds a request for an address outside the port's three, as
// the driver refuses to connect it; a caller of the driver's methods that
// goes round the queue gets asynError and one error line for a reason that
// names no parameter, and a known one is looked up alike whatever the
// address: a Float64 parameter is served by Float64 requests only.
TEST_F(ClientInput, BadAddressesCalledDirectly)
{
    const int known = indexOf("S00_C00_V0SET");
    const int count = static_cast<int>(parameters(port, true).size());
    for (const Method &m : methods()) {
        for (const int address : {3, 1 << 20}) {
            TraceCapture trace(port, address);
            for (const int reason : {-1, INT_MIN, INT_MAX, count}) {
                SCOPED_TRACE(std::string(m.name) + " reason " + std::to_string(reason) +
                             " address " + std::to_string(address));
                EXPECT_EQ(callDirectly(*driver, m, port, address, reason), asynError);
            }
            const std::vector<std::string> lines = trace.driverLines();
            ASSERT_EQ(lines.size(), 4u);
            for (const std::string &line : lines) {
                EXPECT_THAT(line, HasSubstr("', parameter '' : Error while "));
            }
            const bool float64 = std::strstr(m.name, "Float64") != nullptr;
            EXPECT_EQ(callDirectly(*driver, m, port, address, known),
                      float64 ? asynSuccess : asynError)
                << m.name << " " << address;
        }
    }
}

}  // namespace
