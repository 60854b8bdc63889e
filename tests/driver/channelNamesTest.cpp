// channelNamesTest.cpp - the channels' names on a real asyn port: the
// setting, their parameters and records, the one call per board, the
// writes and what is refused, the reads again every 10 s and after faults
// and cuts, and a crate parameter whose records would take their names.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynShellCommands.h>
#include <epicsThread.h>

#include "channelNames.h"
#include "portSwitches.h"
#include "driverClock.h"
#include "driverSupport.h"
#include "portSettings.h"

using namespace drivertest;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

bool eventually(const std::function<bool()> &done, double seconds = 5.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        epicsThreadSleep(0.002);
    }
    return true;
}

std::vector<hvsim::Call> callsOf(const std::string &function)
{
    std::vector<hvsim::Call> found;
    for (const hvsim::Call &call : hvsim::calls()) {
        if (call.function == function) {
            found.push_back(call);
        }
    }
    return found;
}

Reply<std::string> nameOf(const std::string &port, const std::string &param)
{
    char buffer[64] = {};
    const Reply<size_t> read = readOctet(port, param, buffer, sizeof buffer);
    Reply<std::string> reply;
    reply.status = read.status;
    reply.error = read.error;
    reply.value = read.status == asynSuccess ? std::string(buffer) : std::string();
    return reply;
}

Result nameWritten(const std::string &port, const std::string &param, const std::string &name)
{
    return writeOctet(port, param, name.c_str(), name.size());
}

// smallCrate with names in slot 0: channel 0 named at the crate, channel 1
// with the crate's default name.
hvsim::CrateDescription namedCrate()
{
    hvsim::CrateDescription crate = smallCrate();
    crate.slots.at(0)->names = {"PMT_00"};
    return crate;
}

TEST(ChannelNamesCommand, TakesZeroOrOneAndRefusesAnythingElseInOneLine)
{
    registerSupport();
    EXPECT_FALSE(channelNames()) << "off by default";
    const ShellRun on = runScript("MorvaneSetChannelNames 1\n");
    EXPECT_THAT(on.console.err, IsEmpty());
    EXPECT_TRUE(channelNames());
    for (const char *value : {"2", "-1"}) {
        const ShellRun refused = runScript(std::string("MorvaneSetChannelNames ") + value + "\n");
        EXPECT_EQ(refused.console.err, "MorvaneSetChannelNames: refused, the setting is "
                                       "unchanged: '" +
                                           std::string(value) + "' is neither 0 nor 1\n");
        EXPECT_TRUE(channelNames());
    }
    (void)runScript("MorvaneSetChannelNames 0\n");
    EXPECT_FALSE(channelNames());
}

// What a configuration of smallCrate made, with and without names.
struct Configured {
    std::string port;
    Console console;
    std::vector<std::string> parameters;
    std::vector<LoadCall> loads;
};

Configured configured(const hvsim::CrateDescription &crate, bool names)
{
    registerSupport();
    const std::string prefix = uniquePrefix("NAM");
    MorvaneSetEpicsPrefix(prefix.c_str());
    MorvaneSetChannelNames(names ? "1" : "0");
    deleteRecords();
    clearLoadCalls();
    hvsim::useCrate(crate);
    Configured c;
    c.port = uniquePort("names");
    c.console = configure(c.port);
    MorvaneSetChannelNames("0");
    c.parameters = parameters(c.port);
    c.loads = loadCalls();
    for (LoadCall &load : c.loads) {
        // The prefix and port differ from one configuration to the next.
        for (const auto &[from, to] : {std::pair<std::string, std::string>{prefix, "$P"},
                                       std::pair<std::string, std::string>{c.port, "$PORT"}}) {
            for (size_t at = load.macros.find(from); at != std::string::npos;
                 at = load.macros.find(from, at + to.size())) {
                load.macros.replace(at, from.size(), to);
            }
        }
    }
    deleteRecords();
    return c;
}

TEST(ChannelNames, AddTheirParametersAndRecordsAfterEverythingElseAndChangeNothingElse)
{
    const Configured plain = configured(namedCrate(), false);
    EXPECT_THAT(plain.console.out, Not(HasSubstr("GetChannelNames")));
    const std::vector<hvsim::Call> none = callsOf("CAENHV_GetChName");
    EXPECT_THAT(none, IsEmpty()) << "without the setting no name is asked for";

    const Configured named = configured(namedCrate(), true);
    // smallCrate's slot 0 has two channels; slot 2 none, and so no call.
    EXPECT_EQ(named.console.out.find("function 'GetChannelNames' : CAENHV_GetChName (slot = 0) "
                                     ": Command successful (num. 0)\n") == std::string::npos,
              false)
        << named.console.out;
    EXPECT_EQ(named.console.out.find("(slot = 2)", named.console.out.find("GetChannelNames")),
              std::string::npos);
    const std::vector<hvsim::Call> calls = callsOf("CAENHV_GetChName");
    ASSERT_EQ(calls.size(), 1u) << "one call per board with channels";
    EXPECT_EQ(calls[0].slot, 0);
    EXPECT_THAT(calls[0].channels, ElementsAre(0, 1));

    std::vector<std::string> parameters = plain.parameters;
    parameters.push_back("NAME_S00_C00 Octet");
    parameters.push_back("NAME_S00_C01 Octet");
    EXPECT_EQ(named.parameters, parameters);

    ASSERT_EQ(named.loads.size(), plain.loads.size() + 4);
    for (size_t i = 0; i < plain.loads.size(); ++i) {
        EXPECT_EQ(named.loads[i].macros, plain.loads[i].macros);
    }
    const auto load = [&named, &plain](size_t i) {
        const LoadCall &call = named.loads[plain.loads.size() + i];
        return call.file.substr(call.file.rfind('/') + 1) + " " + call.macros;
    };
    EXPECT_EQ(load(0), "stringin.template P=$P,PORT=$PORT,PARAM=NAME_S00_C00,DESC='Slot 0, Ch 0, "
                       "name',R=S00:C00:NAME:Rd,SCAN=I/O Intr");
    EXPECT_EQ(load(1), "stringout.template P=$P,PORT=$PORT,PARAM=NAME_S00_C00,DESC='Slot 0, Ch 0, "
                       "name',R=S00:C00:NAME:St,READBACK=1");
    EXPECT_THAT(load(3), HasSubstr("PARAM=NAME_S00_C01,"));

    const Reply<std::string> first = nameOf(named.port, "NAME_S00_C00");
    EXPECT_EQ(first.status, asynSuccess) << first.error;
    EXPECT_EQ(first.value, "PMT_00");
    EXPECT_EQ(nameOf(named.port, "NAME_S00_C01").value, "CHANNEL01");
    EXPECT_EQ(callsOf("CAENHV_GetChName").size(), 1u) << "a read is served from the port";
}

// A channel parameter called Name would have the records of the channel's
// name: it keeps its parameter but gets no records, with one line.
TEST(ChannelNames, TakeTheirRecordNamesFromAChannelParameterCalledName)
{
    hvsim::CrateDescription crate =
        crateWith({}, {board("A1536", {}, {{numeric("Name", hvsim::modeRW, 5, 0, 10)}})});
    const Configured plain = configured(crate, false);
    EXPECT_THAT(plain.console.err, IsEmpty());
    ASSERT_EQ(plain.loads.size(), 2u) << "without names the parameter has its two records";
    EXPECT_THAT(plain.loads[0].macros, HasSubstr("R=S00:C00:NAME:Rd"));

    const Configured named = configured(crate, true);
    EXPECT_EQ(named.console.err, "MorvaneConfig: port '" + named.port +
                                     "': slot 0, channel 0, parameter 'Name' is named "
                                     "S00:C00:NAME like the name of slot 0, channel 0; it gets "
                                     "no record\n");
    ASSERT_EQ(named.loads.size(), 2u) << "only the name's two records";
    EXPECT_THAT(named.loads[0].macros, HasSubstr("PARAM=NAME_S00_C00,"));
    EXPECT_THAT(named.parameters, Contains("S00_C00_NAME Float64"));
    const Reply<epicsFloat64> value = readFloat64(named.port, "S00_C00_NAME");
    EXPECT_EQ(value.status, asynSuccess);
    EXPECT_EQ(value.value, 5);
}

class NamedPort : public testing::Test {
protected:
    void SetUp() override
    {
        port = configured(namedCrate(), true).port;
        names = findChannelNames(port);
        ASSERT_NE(names, nullptr);
        hvsim::clearCalls();
    }

    void TearDown() override
    {
        names->stop();
        driverClock().useReal();
        hvsim::setReachable(true);
        hvsim::clearFaults();
    }

    void failNext(const char *function, int times)
    {
        hvsim::Fault fault;
        fault.call = function;
        fault.result = hvsim::resultReadError;
        fault.error = "names unreadable";
        fault.times = times;
        hvsim::addFault(fault);
    }

    std::string port;
    std::shared_ptr<ChannelNames> names;
};

struct WriteCase {
    std::string name;
    // Empty: the crate is sent the name; else the reason it is not.
    std::string refusal;
};

TEST_F(NamedPort, WritesSendOneChannelsNameAndRefuseWhatTheCrateCannotKeep)
{
    const WriteCase cases[] = {
        {"PMT_12", ""},
        {"ABCDEFGHIJK", ""},
        {"with blanks", ""},
        {"ABCDEFGHIJKL", "it has 12 characters, more than the 11 a channel name may have"},
        {"TAB\tX", "it holds the byte 0x09: a channel name holds only printable ASCII (0x20 to "
                   "0x7E)"},
        {"caf\xc3\xa9", "it holds the byte 0xC3: a channel name holds only printable ASCII (0x20 "
                        "to 0x7E)"},
        {"DEL\x7f", "it holds the byte 0x7F: a channel name holds only printable ASCII (0x20 to "
                    "0x7E)"},
    };
    asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = hvsim::channelName(0, 1);
        hvsim::clearCalls();
        TraceCapture trace(port);
        const Result written = nameWritten(port, "NAME_S00_C01", c.name);
        const std::vector<std::string> lines = trace.driverLines();
        const std::vector<hvsim::Call> sent = callsOf("CAENHV_SetChName");
        if (c.refusal.empty()) {
            EXPECT_EQ(written.status, asynSuccess) << written.error;
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].slot, 0);
            EXPECT_THAT(sent[0].channels, ElementsAre(1));
            EXPECT_EQ(sent[0].value, c.name);
            EXPECT_EQ(hvsim::channelName(0, 1), c.name);
            EXPECT_EQ(nameOf(port, "NAME_S00_C01").value, c.name) << "at once, without a read";
        } else {
            EXPECT_EQ(written.status, asynError);
            EXPECT_THAT(sent, IsEmpty()) << "nothing is sent";
            EXPECT_EQ(hvsim::channelName(0, 1), before);
            EXPECT_EQ(nameOf(port, "NAME_S00_C01").value, before);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_THAT(lines[0], HasSubstr("Method 'writeOctet'"));
            EXPECT_THAT(lines[0], HasSubstr("parameter 'NAME_S00_C01' : exception caught 'name "
                                            "not sent: " +
                                            c.refusal + "'"));
            EXPECT_THAT(lines[1], HasSubstr(" : Error while writting '" + c.name + "', maxChars '" +
                                            std::to_string(c.name.size()) + "', status '-1'"));
        }
    }
    EXPECT_EQ(nameOf(port, "NAME_S00_C00").value, "PMT_00") << "the other channel kept its name";
    asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR);
}

TEST_F(NamedPort, ANameTheCrateRefusesIsKeptAsItWas)
{
    failNext("CAENHV_SetChName", 1);
    TraceCapture trace(port);
    EXPECT_EQ(nameWritten(port, "NAME_S00_C00", "NEW").status, asynError);
    EXPECT_THAT(
        trace.driverLines(),
        Contains(HasSubstr("exception caught 'CAENHV_SetChName failed: names unreadable'")));
    EXPECT_EQ(nameOf(port, "NAME_S00_C00").value, "PMT_00");
    EXPECT_EQ(hvsim::channelName(0, 0), "PMT_00");
}

TEST_F(NamedPort, ANameChangedAtTheCrateShowsAfterTheNextReadOfItsBoard)
{
    hvsim::setChannelName(0, 1, "RENAMED");
    EXPECT_EQ(nameOf(port, "NAME_S00_C01").value, "CHANNEL01") << "not read yet";
    names->readAll();
    EXPECT_EQ(nameOf(port, "NAME_S00_C01").value, "RENAMED");
    EXPECT_EQ(callsOf("CAENHV_GetChName").size(), 1u);

    // A crate may fill a name's whole field without its NUL: all 12 show.
    hvsim::setChannelName(0, 1, "TWELVE_BYTES");
    names->readAll();
    EXPECT_EQ(nameOf(port, "NAME_S00_C01").value, "TWELVE_BYTES");
}

TEST_F(NamedPort, NamesAreReadEveryTenSecondsOnTheDriverClock)
{
    driverClock().useManual();
    names->start();
    hvsim::clearCalls();
    hvsim::setChannelName(0, 0, "LATER");
    driverClock().advance(9.9);
    epicsThreadSleep(0.05);
    EXPECT_THAT(callsOf("CAENHV_GetChName"), IsEmpty()) << "not before 10 s";
    driverClock().advance(0.2);
    ASSERT_TRUE(eventually([this] { return nameOf(port, "NAME_S00_C00").value == "LATER"; }));
    EXPECT_EQ(callsOf("CAENHV_GetChName").size(), 1u);
    driverClock().advance(10);
    ASSERT_TRUE(eventually([] { return callsOf("CAENHV_GetChName").size() == 2; }));
    names->stop();
    EXPECT_FALSE(names->running());
    driverClock().advance(30);
    epicsThreadSleep(0.05);
    EXPECT_EQ(callsOf("CAENHV_GetChName").size(), 2u) << "a stopped reader reads nothing";
}

TEST_F(NamedPort, AFailedReadMakesItsBoardsNamesInvalidWithOnePairOfTraceLines)
{
    failNext("CAENHV_GetChName", 2);
    std::vector<std::string> lines;
    {
        TraceCapture trace(port);
        names->readAll();
        names->readAll();
        lines = trace.lines();
    }
    EXPECT_EQ(nameOf(port, "NAME_S00_C00").status, asynError);
    EXPECT_EQ(nameOf(port, "NAME_S00_C01").status, asynError);
    ASSERT_EQ(lines.size(), 2u) << "once, not at every read";
    EXPECT_THAT(lines[0], HasSubstr("Method 'readChannelNames', Function number '"));
    EXPECT_THAT(lines[0], HasSubstr("parameter 'NAME_S00_C00' : exception caught "
                                    "'CAENHV_GetChName failed: names unreadable'"));
    EXPECT_THAT(lines[1], HasSubstr(" : Error while reading, status '3'"));
    names->readAll();
    EXPECT_EQ(nameOf(port, "NAME_S00_C00").value, "PMT_00");
    EXPECT_EQ(nameOf(port, "NAME_S00_C01").status, asynSuccess);
}

TEST_F(NamedPort, ACutMakesEveryNameInvalidAndNothingIsReadUntilTheLinkIsBack)
{
    Morvane &driver = *driverOf(port);
    hvsim::setReachable(false);
    names->readAll();
    EXPECT_FALSE(driver.linkUp()) << "the read found the cut";
    EXPECT_EQ(nameOf(port, "NAME_S00_C00").status, asynError);
    hvsim::clearCalls();
    names->readAll();
    EXPECT_THAT(callsOf("CAENHV_GetChName"), IsEmpty()) << "nothing is asked in a cut";
    EXPECT_EQ(nameWritten(port, "NAME_S00_C00", "CUT").status, asynError);
    EXPECT_THAT(callsOf("CAENHV_SetChName"), IsEmpty());

    hvsim::setReachable(true);
    ASSERT_TRUE(waitForLink(driver, true));
    names->readAll();
    const Reply<std::string> back = nameOf(port, "NAME_S00_C00");
    EXPECT_EQ(back.status, asynSuccess) << back.error;
    EXPECT_EQ(back.value, "PMT_00");
}

TEST_F(NamedPort, ANameThatArrivesIsStoredForAChannelThePortHas)
{
    EXPECT_TRUE(names->arrived(0, 1, "EVENT"));
    EXPECT_EQ(nameOf(port, "NAME_S00_C01").value, "EVENT");
    EXPECT_FALSE(names->arrived(0, 2, "NONE")) << "slot 0 has two channels";
    EXPECT_FALSE(names->arrived(1, 0, "NONE")) << "slot 1 is empty";
    EXPECT_THAT(hvsim::calls(), IsEmpty()) << "an arrived name costs no call";
}

}  // namespace
