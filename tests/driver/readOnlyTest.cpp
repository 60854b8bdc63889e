// readOnlyTest.cpp - a read-only port on a real port: the records it loads
// (inputs only, no whole-board or crate commands), and every write of every
// interface refused at the port with a trace line, counted in the
// simulator's call log: no call that writes reaches the crate.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynPortClient.h>

#include <asynShellCommands.h>

#include "driverSupport.h"
#include "portSwitches.h"

using namespace drivertest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// The vendor's calls that change something on the crate.
bool writesToTheCrate(const hvsim::Call &call)
{
    return call.function.rfind("CAENHV_Set", 0) == 0 || call.function == "CAENHV_ExecComm";
}

size_t writeCalls()
{
    size_t count = 0;
    for (const hvsim::Call &call : hvsim::calls()) {
        count += writesToTheCrate(call) ? 1 : 0;
    }
    return count;
}

// The names of the port's records without the prefix.
std::set<std::string> recordNames(const std::string &prefix)
{
    std::set<std::string> names;
    for (const Record &record : records({"NAME"})) {
        if (record.name.rfind(prefix, 0) == 0) {
            names.insert(record.name.substr(prefix.size()));
        }
    }
    return names;
}

class ReadOnly : public testing::Test {
protected:
    void SetUp() override
    {
        registerSupport();
        deleteRecords();
        hvsim::useCrate(smallCrate());
    }

    void TearDown() override
    {
        MorvaneSetReadOnly("0");
        MorvaneSetCrateCommands("0");
        MorvaneSetChannelNames("0");
    }

    // A port of the small crate with records under a prefix of its own.
    Console configurePort(bool readOnly, std::string &prefix, std::string &port)
    {
        prefix = uniquePrefix(readOnly ? "RO" : "RW");
        port = uniquePort(readOnly ? "ro" : "rw");
        MorvaneSetEpicsPrefix(prefix.c_str());
        MorvaneSetReadOnly(readOnly ? "1" : "0");
        return configure(port);
    }
};

// The inputs of a read-write port of the same crate, and nothing else: no
// ":St" (a channel's name's neither), no whole-board command, no crate
// command.
TEST_F(ReadOnly, APortThatOnlyWatchesLoadsTheInputRecordsOnly)
{
    std::string rwPrefix, rwPort, roPrefix, roPort;
    MorvaneSetChannelNames("1");
    configurePort(false, rwPrefix, rwPort);
    MorvaneSetCrateCommands("1");
    const Console console = configurePort(true, roPrefix, roPort);
    EXPECT_THAT(console.err, IsEmpty());
    EXPECT_THAT(console.out,
                HasSubstr("Read-only port: input records only, every write refused at the port\n"));
    EXPECT_THAT(console.out, HasSubstr("Crate commands: none on a read-only port\n"));
    std::set<std::string> inputs;
    size_t outputs = 0;
    for (const std::string &name : recordNames(rwPrefix)) {
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ":Rd") == 0) {
            inputs.insert(name);
        } else {
            ++outputs;
        }
    }
    ASSERT_GT(outputs, 0u) << "the read-write port has outputs";
    ASSERT_TRUE(inputs.count("S00:C00:V0SET:Rd") != 0);
    ASSERT_TRUE(inputs.count("S00:C00:NAME:Rd") != 0);
    EXPECT_EQ(recordNames(roPrefix), inputs);
    for (const hvsim::Call &call : hvsim::calls()) {
        EXPECT_NE(call.function, "CAENHV_GetExecCommList") << "a read-only port runs no command";
    }
}

// What one write through asyn's client classes does on a read-only port.
struct Refused {
    const char *what;
    std::function<Result(const std::string &port)> write;
    const char *method;
    const char *param;
};

TEST_F(ReadOnly, EveryWriteOfEveryInterfaceIsRefusedAtThePortAndNoneReachesTheCrate)
{
    std::string prefix, port;
    configurePort(true, prefix, port);
    const Refused cases[] = {
        {"integer property", [](const std::string &p) { return writeInt32(p, "C_HVCLKCONF", 7); },
         "writeInt32", "C_HVCLKCONF"},
        {"binary channel parameter",
         [](const std::string &p) { return writeInt32(p, "S00_C00_CHTOGROUP", 3); }, "writeInt32",
         "S00_C00_CHTOGROUP"},
        {"on/off channel parameter",
         [](const std::string &p) { return writeUInt32Digital(p, "S00_C00_PW", 0, 1); },
         "writeUInt32Digital", "S00_C00_PW"},
        {"on/off board parameter",
         [](const std::string &p) { return writeUInt32Digital(p, "S00_CLKEN", 1, 1); },
         "writeUInt32Digital", "S00_CLKEN"},
        {"writable status word",
         [](const std::string &p) { return writeUInt32Digital(p, "S00_CHSTAT", 4, 4); },
         "writeUInt32Digital", "S00_CHSTAT"},
        {"numeric channel parameter",
         [](const std::string &p) { return writeFloat64(p, "S00_C00_V0SET", 5); }, "writeFloat64",
         "S00_C00_V0SET"},
        {"float property", [](const std::string &p) { return writeFloat64(p, "C_TEMPALARM", 40); },
         "writeFloat64", "C_TEMPALARM"},
        {"string property",
         [](const std::string &p) { return Result(writeOctet(p, "C_NAME", "other", 5)); },
         "writeOctet", "C_NAME"},
        {"write-only property",
         [](const std::string &p) { return writeInt32(p, "C_CLEARALARM", 1); }, "writeInt32",
         "C_CLEARALARM"},
        {"the port's own health parameter",
         [](const std::string &p) { return writeInt32(p, "DRV_RECONNECTS", 5); }, "writeInt32",
         "DRV_RECONNECTS"},
        {"a parameter no item is behind",
         [](const std::string &p) { return ReasonRequests(p, 0, 100000).writeFloat64(1); },
         "writeFloat64", ""},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.what);
        hvsim::clearCalls();
        asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
        TraceCapture trace(port);
        const Result result = c.write(port);
        EXPECT_EQ(result.status, asynError);
        EXPECT_EQ(result.error, "the port is read-only");
        EXPECT_THAT(hvsim::calls(), IsEmpty()) << "the crate is not asked anything";
        const std::vector<std::string> lines = trace.driverLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], HasSubstr("Method '" + std::string(c.method) + "'"));
        EXPECT_THAT(lines[0], HasSubstr("parameter '" + std::string(c.param) +
                                        "' : not sent: "
                                        "the port is read-only"));
    }
    // The array interfaces take no write on any port of the driver.
    hvsim::clearCalls();
    asynInt32ArrayClient array(port.c_str(), 0, "S00_C00_CHTOGROUP");
    epicsInt32 values[] = {1, 2};
    EXPECT_NE(array.write(values, 2), asynSuccess);
    asynFloat64ArrayClient floats(port.c_str(), 0, "S00_C00_V0SET");
    epicsFloat64 volts[] = {1, 2};
    EXPECT_NE(floats.write(volts, 2), asynSuccess);
    EXPECT_EQ(writeCalls(), 0u);
    // Nothing was stored either: the values read are the crate's.
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 1);
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), 100);
    EXPECT_EQ(hvsim::property("Name").text, "crate one");
    const Reply<epicsFloat64> read = readFloat64(port, "S00_C00_V0SET");
    EXPECT_EQ(read.status, asynSuccess);
    EXPECT_EQ(read.value, 100);
    const Reply<epicsInt32> health = readInt32(port, "DRV_RECONNECTS");
    EXPECT_EQ(health.status, asynSuccess);
    EXPECT_EQ(health.value, 0);
}

// The switch is a setting of the ports configured after it: a read-write
// port configured before keeps its writes.
TEST_F(ReadOnly, APortConfiguredBeforeTheSwitchKeepsItsWrites)
{
    std::string rwPrefix, rwPort, roPrefix, roPort;
    configurePort(false, rwPrefix, rwPort);
    configurePort(true, roPrefix, roPort);
    hvsim::clearCalls();
    EXPECT_EQ(writeFloat64(roPort, "S00_C00_V0SET", 7).status, asynError);
    EXPECT_EQ(writeFloat64(rwPort, "S00_C00_V0SET", 7).status, asynSuccess);
    EXPECT_EQ(writeCalls(), 1u);
    EXPECT_EQ(hvsim::channelValue(0, 0, "V0Set"), 7);
}

}  // namespace
