// crateCommandsTest.cpp - crate commands on a real port: the one list call
// at configuration, the parameters and bo records of Kill and ClearAlarm
// only, what asynReport shows of the rest, and that a write of 1 is one
// CAENHV_ExecComm while 0 sends nothing.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynShellCommands.h>

#include "driverSupport.h"
#include "portSwitches.h"

using namespace drivertest;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// The crate commands' parameters of a port, in index order.
std::vector<std::string> commandParameters(const std::string &port)
{
    std::vector<std::string> names;
    for (const std::string &parameter : parameters(port)) {
        if (parameter.rfind("CMD_", 0) == 0) {
            names.push_back(parameter);
        }
    }
    return names;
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

// The driver's report at level 1, as asynReport prints it.
std::string reportOf(const std::string &port)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&text, &size);
    driverOf(port)->report(memory, 1);
    std::fclose(memory);
    std::string report(text, size);
    std::free(text);
    return report;
}

class CrateCommands : public testing::Test {
protected:
    void SetUp() override
    {
        registerSupport();
        deleteRecords();
        prefix = uniquePrefix("CMD");
        MorvaneSetEpicsPrefix(prefix.c_str());
        MorvaneSetCrateCommands("1");
    }

    void TearDown() override
    {
        MorvaneSetCrateCommands("0");
        MorvaneSetReadOnly("0");
    }

    Console configurePort(const hvsim::CrateDescription &crate, const std::string &stem = "cmd")
    {
        hvsim::useCrate(crate);
        port = uniquePort(stem);
        clearLoadCalls();
        return configure(port);
    }

    std::string prefix;
    std::string port;
};

TEST_F(CrateCommands, OffByDefaultTheCrateIsNotAskedForItsCommands)
{
    MorvaneSetCrateCommands("0");
    const Console console = configurePort(smallCrate());
    EXPECT_THAT(callsOf("CAENHV_GetExecCommList"), IsEmpty());
    EXPECT_THAT(commandParameters(port), IsEmpty());
    EXPECT_THAT(console.out, Not(HasSubstr("Crate commands")));
    EXPECT_FALSE(findRecord(prefix + "CMD:KILL:St"));
    EXPECT_THAT(reportOf(port), Not(HasSubstr("Crate commands")));
}

// Kill and ClearAlarm get write-only bo records that follow the port, in
// the outputs' access group; Format, which the crate lists too, only a
// place in the console line and in asynReport.
TEST_F(CrateCommands, KillAndClearAlarmGetBoRecordsAndTheOtherListedOnesALine)
{
    const Console console = configurePort(smallCrate());
    EXPECT_THAT(console.err, IsEmpty());
    EXPECT_THAT(console.out,
                HasSubstr("function 'GetExecCommList' : CAENHV_GetExecCommList: Command "
                          "successful (num. 0)\nCrate commands: Kill (CMD_KILL), ClearAlarm "
                          "(CMD_CLEARALARM); listed without a parameter: Format\n"));
    EXPECT_EQ(callsOf("CAENHV_GetExecCommList").size(), 1u);
    EXPECT_THAT(commandParameters(port),
                ElementsAre("CMD_KILL UInt32Digital", "CMD_CLEARALARM UInt32Digital"));
    const struct {
        const char *record;
        const char *param;
        const char *onState;
        const char *desc;
    } cases[] = {
        {"CMD:KILL:St", "CMD_KILL", "Kill", "Kill: every channel off"},
        {"CMD:CLEARALARM:St", "CMD_CLEARALARM", "ClearAlarm", "ClearAlarm: clear latched trips"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        const std::optional<Record> record = findRecord(prefix + c.record);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->type, "bo");
        EXPECT_EQ(record->fields.at("OUT"), "@asynMask(" + port + ",0,1,1)" + c.param);
        EXPECT_EQ(record->fields.at("ONAM"), c.onState);
        EXPECT_EQ(record->fields.at("ZNAM"), "Idle");
        EXPECT_EQ(record->fields.at("DESC"), c.desc);
        EXPECT_EQ(record->fields.at("ASG"), "DEFAULT");
        const std::vector<LoadCall> loads = loadCallsFor(port, c.param);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_THAT(loads[0].macros, HasSubstr(",READBACK=1"));
    }
    for (const Record &record : records({"NAME"})) {
        EXPECT_THAT(record.name, Not(HasSubstr("FORMAT"))) << "a listed command became a record";
    }
    EXPECT_THAT(reportOf(port),
                HasSubstr("\n  Crate commands: Kill, ClearAlarm; listed without a parameter: "
                          "Format\n"));
}

struct ListCase {
    const char *what;
    std::vector<std::string> commands;
    std::optional<std::string> rawList;  // the list's bytes as the crate gives them
    int rawCount = 0;
    std::vector<std::string> parameters;
    const char *line;
};

// Only the exact names Kill and ClearAlarm become parameters, each once and
// in that order; the crate's other texts are only shown, printably.
TEST_F(CrateCommands, OnlyTheKnownCommandsTheCrateListsGetParameters)
{
    const ListCase cases[] = {
        {"only Kill",
         {"Kill"},
         std::nullopt,
         0,
         {"CMD_KILL UInt32Digital"},
         "Crate commands: Kill (CMD_KILL)\n"},
        {"nothing", {}, std::nullopt, 0, {}, "Crate commands: none served\n"},
        {"twice and the other way round",
         {"ClearAlarm", "Kill", "Kill", "EnMsg", "EnMsg"},
         std::nullopt,
         0,
         {"CMD_KILL UInt32Digital", "CMD_CLEARALARM UInt32Digital"},
         "Crate commands: Kill (CMD_KILL), ClearAlarm (CMD_CLEARALARM); listed without a "
         "parameter: EnMsg\n"},
        {"names alike but not the same",
         {"kill", "KILL", "Kill ", "CMD:KILL:St"},
         std::nullopt,
         0,
         {},
         "Crate commands: none served; listed without a parameter: kill, KILL, Kill , "
         "CMD:KILL:St\n"},
        {"a count beyond the names, which end in an empty one",
         {},
         std::string("Kill\0\0", 6),
         40,
         {"CMD_KILL UInt32Digital"},
         "Crate commands: Kill (CMD_KILL)\n"},
        {"control characters",
         {},
         std::string("Kill\x01\0Kill\0", 11),
         2,
         {"CMD_KILL UInt32Digital"},
         "Crate commands: Kill (CMD_KILL); listed without a parameter: Kill\\x01\n"},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.what);
        hvsim::CrateDescription crate = smallCrate();
        crate.commands = c.commands;
        hvsim::useCrate(crate);
        if (c.rawList) {
            hvsim::RawAnswer raw;
            raw.call = "CAENHV_GetExecCommList";
            raw.bytes = *c.rawList;
            raw.count = c.rawCount;
            hvsim::setRawAnswer(raw);
        }
        port = uniquePort("cmdlist");
        MorvaneSetEpicsPrefix(uniquePrefix("CMDL").c_str());
        deleteRecords();
        const Console console = configure(port);
        EXPECT_THAT(console.out, HasSubstr(c.line));
        EXPECT_THAT(console.err, IsEmpty());
        EXPECT_THAT(commandParameters(port), ElementsAreArray(c.parameters));
    }
}

TEST_F(CrateCommands, ARefusedListGivesNoCommandAndTheConfigurationGoesOn)
{
    hvsim::CrateDescription crate = smallCrate();
    hvsim::Fault fault;
    fault.call = "CAENHV_GetExecCommList";
    fault.result = hvsim::resultExecNotImpl;
    crate.faults = {fault};
    const Console console = configurePort(crate);
    EXPECT_THAT(console.out, HasSubstr("function 'GetExecCommList' : CAENHV_GetExecCommList: "
                                       "Simulated fault (num. 11)\n"));
    EXPECT_THAT(console.err, HasSubstr("MorvaneConfig: port '" + port +
                                       "': the crate's command list cannot be read; no crate "
                                       "command\n"));
    EXPECT_THAT(commandParameters(port), IsEmpty());
    EXPECT_TRUE(findRecord(prefix + "S00:C00:V0SET:St")) << "the port is configured all the same";
}

// A system property whose name reads like a command's keeps its own name:
// crate items never take names that begin with CMD.
TEST_F(CrateCommands, AnItemNamedLikeACommandKeepsItsOwnName)
{
    hvsim::CrateDescription crate = smallCrate();
    crate.properties.push_back(property("CMD_KILL", hvsim::propInt32, hvsim::modeRW, 1));
    const Console console = configurePort(crate);
    EXPECT_THAT(console.err, IsEmpty());
    const std::vector<std::string> all = parameters(port);
    EXPECT_THAT(all, Contains("C_CMD_KILL Int32"));
    EXPECT_THAT(all, Contains("CMD_KILL UInt32Digital"));
    EXPECT_TRUE(findRecord(prefix + "CMD:KILL:St"));
    EXPECT_TRUE(findRecord(prefix + "C:CMD_KILL:St"));
}

struct WriteCase {
    const char *param;
    epicsUInt32 value;
    epicsUInt32 mask;
    asynStatus status;
    std::vector<std::string> sent;       // the commands CAENHV_ExecComm got
    std::vector<std::string> traceEnds;  // how the driver's trace lines end
};

TEST_F(CrateCommands, OneWriteOfOneRunsTheCommandOnceAndZeroSendsNothing)
{
    hvsim::CrateDescription crate = smallCrate();
    crate.commands = {"Kill", "ClearAlarm"};
    configurePort(crate);
    asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
    const WriteCase cases[] = {
        {"CMD_CLEARALARM",
         1,
         1,
         asynSuccess,
         {"ClearAlarm"},
         {"crate command 'ClearAlarm' run", "set to '1', mask '1'"}},
        {"CMD_KILL", 0, 1, asynSuccess, {}, {"set to '0', mask '1'"}},
        {"CMD_KILL",
         2,
         1,
         asynError,
         {},
         {"exception caught 'value not sent: crate command 'Kill' takes 1 (run) or 0 (nothing)'",
          "Error while writting '2', mask '1', status '-1'"}},
        {"CMD_KILL",
         1,
         1,
         asynSuccess,
         {"Kill"},
         {"crate command 'Kill' run", "set to '1', mask '1'"}},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(std::string(c.param) + " " + std::to_string(c.value));
        hvsim::clearCalls();
        TraceCapture trace(port);
        EXPECT_EQ(writeUInt32Digital(port, c.param, c.value, c.mask).status, c.status);
        std::vector<std::string> sent;
        for (const hvsim::Call &call : callsOf("CAENHV_ExecComm")) {
            sent.push_back(call.command);
        }
        EXPECT_THAT(sent, ElementsAreArray(c.sent));
        EXPECT_EQ(hvsim::calls().size(), c.sent.size()) << "nothing else reaches the crate";
        const std::vector<std::string> lines = trace.driverLines();
        ASSERT_EQ(lines.size(), c.traceEnds.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_THAT(lines[i], testing::EndsWith(" : " + c.traceEnds[i]));
        }
    }
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 0) << "Kill switched the channels off";
    EXPECT_EQ(hvsim::channelValue(0, 1, "Pw"), 0);
    hvsim::clearCalls();
    const Reply<epicsUInt32> read = readUInt32Digital(port, "CMD_KILL", 1);
    EXPECT_EQ(read.status, asynSuccess);
    EXPECT_EQ(read.value, 0u);
    EXPECT_THAT(hvsim::calls(), IsEmpty()) << "a command's read asks the crate nothing";
}

// A command the crate refuses: the exception line with the wrapper's text,
// the error line, and asynError.
TEST_F(CrateCommands, ACommandTheCrateRefusesFailsWithItsText)
{
    configurePort(smallCrate());
    hvsim::Fault fault;
    fault.call = "CAENHV_ExecComm";
    fault.result = hvsim::resultNotYetImplemented;
    fault.error = "Not yet implemented";
    hvsim::addFault(fault);
    TraceCapture trace(port);
    const Result result = writeUInt32Digital(port, "CMD_KILL", 1, 1);
    EXPECT_EQ(result.status, asynError);
    EXPECT_THAT(trace.driverLines(),
                ElementsAre(HasSubstr("exception caught 'CAENHV_ExecComm failed: Not yet "
                                      "implemented'"),
                            HasSubstr("Error while writting '1', mask '1', status '-1'")));
    EXPECT_EQ(hvsim::channelValue(0, 0, "Pw"), 1) << "nothing was switched off";
}

}  // namespace
