// startupFaultsTest.cpp - every wrapper call of the discovery and of the
// crate information file failing in turn: the console line and the empty
// step, the value shown unreadable, or the error that ends the
// configuration; no buffer kept, and a port that stays safe to use.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynDriver.h>
#include <asynShellCommands.h>

#include "driverSupport.h"
#include "naming.h"
#include "reliabilitySupport.h"

using namespace drivertest;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

constexpr int faultResult = hvsim::resultReadError;

// What a failed call does to the configuration: the console line it prints
// (empty: none), the error that ends the configuration (empty: none), the
// prefix of the parameter names the empty step leaves out (empty: one
// property, named by the call), and the line on standard error of a value
// the crate information file shows unreadable (empty: none).  recovered: a
// list read failed and its items were then read one by one.
struct Outcome {
    std::string line;
    std::string error;
    std::vector<std::string> lost;
    std::string unreadable;
    bool recovered = false;
};

std::string slotText(int slot)
{
    char text[8];
    std::snprintf(text, sizeof text, "S%02d_", slot);
    return text;
}

std::string channelText(int slot, int channel)
{
    char text[16];
    std::snprintf(text, sizeof text, "S%02d_C%02d_", slot, channel);
    return text;
}

// The parameter names of a board's own parameters in the small crate.
std::vector<std::string> boardParameterNames(int slot)
{
    std::vector<std::string> names;
    const hvsim::CrateDescription crate = smallCrate();
    for (const hvsim::Parameter &parameter : crate.slots.at(slot)->parameters) {
        names.push_back(slotText(slot) + processParamName(parameter.name));
    }
    return names;
}

Outcome expectedOutcome(const hvsim::Call &call, const std::string &text)
{
    const std::string code = " (num. " + std::to_string(faultResult) + ")";
    const std::string &f = call.function;
    if (f == "CAENHV_InitSystem") {
        return {"", "CAENHV_InitSystem: " + text + code, {}, ""};
    }
    if (f == "CAENHV_GetSysPropList") {
        return {"function 'GetPropList' : CAENHV_GetSysPropList: " + text + code, "", {"C_"}, ""};
    }
    if (f == "CAENHV_GetSysPropInfo") {
        return {"", "", {"C_" + processParamName(call.property)}, ""};
    }
    if (f == "CAENHV_GetCrateMap") {
        return {"function 'GetCrateMap' : CAENHV_GetCrateMap: " + text + code, "", {"S"}, ""};
    }
    if (f == "CAENHV_GetBdParamInfo") {
        return {"function 'GetBoardParams' : CAENHV_GetBdParamInfo (slot = " +
                    std::to_string(call.slot) + ") : " + text + code,
                "", boardParameterNames(call.slot), ""};
    }
    if (f == "CAENHV_GetChParamInfo") {
        return {"function 'GetChannelParams' : CAENHV_GetChParamInfo (slot = " +
                    std::to_string(call.slot) + ") : " + text + code,
                "",
                {channelText(call.slot, call.channel)},
                ""};
    }
    // The values of the crate information file come from list reads; one
    // that fails is made again item by item (ListReadFaults below).
    if (f == "CAENHV_GetBdParam" || f == "CAENHV_GetChParam") {
        return {"", "", {}, "", true};
    }
    // Per-item queries end the configuration.
    return {"", f + " failed: " + text, {}, ""};
}

bool lostBy(const std::string &parameter, const Outcome &outcome)
{
    for (const std::string &prefix : outcome.lost) {
        // A prefix ending in '_' or a bare letter covers a group; a whole
        // name covers just that parameter (its type follows a blank).
        const bool group = prefix.back() == '_' || prefix.size() == 1;
        if (group ? parameter.rfind(prefix, 0) == 0 : parameter.rfind(prefix + " ", 0) == 0) {
            return true;
        }
    }
    return false;
}

hvsim::Fault faultAt(const hvsim::Call &call, const std::string &text)
{
    hvsim::Fault fault;
    fault.call = call.function;
    fault.result = faultResult;
    fault.error = text;
    fault.times = 1;
    if (call.slot >= 0) {
        fault.slot = call.slot;
    }
    if (call.channel >= 0) {
        fault.channel = call.channel;
    }
    if (!call.parameter.empty()) {
        fault.parameter = call.parameter;
    }
    if (!call.property.empty()) {
        fault.property = call.property;
    }
    return fault;
}

// One request of each interface through asyn's queue, on a port that
// serves nothing: the base class refuses every index of a port without
// parameters (asynParamBadIndex), and the driver says so in one error line.
void expectEveryRequestFails(const std::string &port)
{
    const std::string badIndex = std::to_string(asynParamBadIndex);
    for (const int reason : {0, 1, 1000}) {
        SCOPED_TRACE("reason " + std::to_string(reason));
        const ReasonRequests requests(port, 0, reason);
        char text[8] = "";
        TraceCapture trace(port);
        EXPECT_EQ(requests.readInt32().status, asynError);
        EXPECT_EQ(requests.writeFloat64(1.0).status, asynError);
        EXPECT_EQ(requests.readFloat64().status, asynError);
        EXPECT_EQ(requests.readUInt32Digital(1).status, asynError);
        EXPECT_EQ(requests.readOctet(text, sizeof text).status, asynError);
        const std::vector<std::string> lines = trace.driverLines();
        EXPECT_EQ(lines.size(), 5u);
        for (const std::string &line : lines) {
            EXPECT_THAT(line, HasSubstr("Function number '" + std::to_string(reason) +
                                        "', parameter '' : Error while "));
            EXPECT_THAT(line, HasSubstr("status '" + badIndex + "'"));
        }
    }
}

TEST(StartupFaults, EachDiscoveryCallFailingInTurn)
{
    registerSupport();
    deleteRecords();
    hvsim::useCrate(smallCrate());
    const std::string baselinePort = uniquePort("baseline");
    hvsim::clearCalls();
    const Console baselineConsole = reliability::configure(baselinePort);
    ASSERT_THAT(baselineConsole.err, IsEmpty());
    const std::vector<hvsim::Call> discovery = hvsim::calls();
    const std::vector<std::string> baselineParameters = parameters(baselinePort);
    ASSERT_FALSE(baselineParameters.empty());

    std::set<std::string> kindsFailed;
    for (size_t n = 0; n < discovery.size(); ++n) {
        const hvsim::Call &call = discovery[n];
        const std::string text = "No answer to call " + std::to_string(n);
        SCOPED_TRACE("call " + std::to_string(n) + ": " + call.toString());
        deleteRecords();
        hvsim::useCrate(smallCrate());
        hvsim::addFault(faultAt(call, text));
        const std::string port = uniquePort("fault");

        const Console console = reliability::configure(port);
        EXPECT_EQ(hvsim::crate().faults.at(0).times, 0) << "the call itself failed";
        ASSERT_GT(hvsim::calls().size(), n);
        EXPECT_EQ(hvsim::calls()[n].toString(), call.toString());
        kindsFailed.insert(call.function + " " + call.property);

        const Outcome outcome = expectedOutcome(call, text);
        const Morvane *driver = driverOf(port);
        ASSERT_NE(driver, nullptr) << "the port exists whatever the crate said";
        EXPECT_EQ(driver->getConfigurationError(), outcome.error);
        if (!outcome.line.empty()) {
            EXPECT_THAT(console.out, HasSubstr(outcome.line + "\n"));
        }
        if (!outcome.error.empty()) {
            EXPECT_EQ(console.err,
                      "MorvaneConfig: port '" + port + "' not configured: " + outcome.error + "\n");
            EXPECT_THAT(console.out, Not(HasSubstr("Autogeneration")));
            EXPECT_THAT(parameters(port), IsEmpty());
            expectEveryRequestFails(port);
        } else {
            EXPECT_EQ(console.err, outcome.unreadable.empty() ? "" : outcome.unreadable + "\n");
            EXPECT_THAT(console.out, HasSubstr("Autogeneration of PVs is disabled.\n"));
            const std::string file = readFile(infoFilePath(port));
            const auto unreadable = file.find("Value = unreadable");
            EXPECT_EQ(unreadable != std::string::npos, !outcome.unreadable.empty());
            EXPECT_EQ(file.find("Value = unreadable", unreadable + 1), std::string::npos);
            std::vector<std::string> kept;
            for (const std::string &parameter : baselineParameters) {
                if (!lostBy(parameter, outcome)) {
                    kept.push_back(parameter);
                }
            }
            if (outcome.recovered) {
                EXPECT_EQ(file, readFile(infoFilePath(baselinePort)));
            } else if (outcome.unreadable.empty()) {
                EXPECT_LT(kept.size(), baselineParameters.size()) << "the step ended empty";
            }
            EXPECT_EQ(parameters(port), kept);
            ASSERT_FALSE(kept.empty());
            EXPECT_EQ(reliability::readParameter(port, kept.front()), asynSuccess) << kept.front();
            EXPECT_EQ(reliability::readParameter(port, kept.back()), asynSuccess) << kept.back();
        }
        EXPECT_EQ(hvsim::outstandingBuffers(), 0u) << "every list buffer released";

        testing::internal::CaptureStdout();
        asynReport(1, port.c_str());
        EXPECT_THAT(testing::internal::GetCapturedStdout(),
                    HasSubstr(port + " multiDevice:Yes canBlock:Yes autoConnect:Yes\n"));
    }

    // The crate exercised every kind of discovery call and report read.
    for (const char *kind :
         {"CAENHV_InitSystem ", "CAENHV_GetSysPropList ", "CAENHV_GetSysPropInfo Name",
          "CAENHV_GetCrateMap ", "CAENHV_GetBdParamInfo ", "CAENHV_GetChParamInfo ",
          "CAENHV_GetBdParam ", "CAENHV_GetChParam "}) {
        EXPECT_EQ(kindsFailed.count(kind), 1u) << kind;
    }
    for (const char *function : {"CAENHV_GetBdParamProp ", "CAENHV_GetChParamProp "}) {
        for (const char *property :
             {"Type", "Mode", "Minval", "Maxval", "Unit", "Exp", "Onstate", "Offstate"}) {
            EXPECT_EQ(kindsFailed.count(std::string(function) + property), 1u)
                << function << property;
        }
    }
}

}  // namespace

// A list read of the crate information file that the crate refuses because
// of one item is made again item by item: only that item shows unreadable,
// with one line, and every other value is in the file.
TEST(ListReadFaults, OnlyTheItemTheCrateRefusesIsUnreadable)
{
    struct Case {
        const char *name;
        hvsim::Fault fault;
        std::string line;
        std::string itemsRead;  // the item-by-item reads after the list
    };
    const auto fault = [](const char *call, int slot, std::optional<int> channel,
                          const char *parameter) {
        hvsim::Fault f;
        f.call = call;
        f.result = faultResult;
        f.error = "Refused";
        f.slot = slot;
        f.channel = channel;
        f.parameter = parameter;
        return f;
    };
    const std::vector<Case> cases = {
        {"channel parameter", fault("CAENHV_GetChParam", 0, 1, "V0Set"),
         "Crate information: slot 0, channel 1, parameter 'V0Set' unreadable: "
         "CAENHV_GetChParam failed: Refused",
         "CAENHV_GetChParam(h=0, slot=0, ch=0, par=\"V0Set\", n=1) "
         "CAENHV_GetChParam(h=0, slot=0, ch=1, par=\"V0Set\", n=1)"},
        {"board parameter", fault("CAENHV_GetBdParam", 1, std::nullopt, "BdStatus"),
         "Crate information: slot 1, parameter 'BdStatus' unreadable: "
         "CAENHV_GetBdParam failed: Refused",
         "CAENHV_GetBdParam(h=0, slot=0, par=\"BdStatus\", n=1) "
         "CAENHV_GetBdParam(h=0, slot=1, par=\"BdStatus\", n=1)"},
    };
    registerSupport();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        deleteRecords();
        hvsim::CrateDescription crate = smallCrate();
        crate.slots.at(1) = crate.slots.at(0);  // two boards with the same parameters
        hvsim::useCrate(crate);
        hvsim::addFault(c.fault);
        const std::string port = uniquePort("listfault");
        hvsim::clearCalls();

        const Console console = reliability::configure(port);
        EXPECT_EQ(console.err, c.line + "\n");
        const std::string file = readFile(infoFilePath(port));
        const auto unreadable = file.find("Value = unreadable");
        ASSERT_NE(unreadable, std::string::npos);
        EXPECT_EQ(file.find("Value = unreadable", unreadable + 1), std::string::npos);
        EXPECT_THAT(file, HasSubstr("Param = V0Set, Mode  = RW, Minval = 0, Maxval = 8000, "
                                    "Units = V, Value = 100,"));

        std::string singleReads;
        for (const hvsim::Call &call : hvsim::calls()) {
            if (call.function == c.fault.call && call.parameter == c.fault.parameter &&
                call.count == 1) {
                singleReads += (singleReads.empty() ? "" : " ") + call.toString();
            }
        }
        EXPECT_EQ(singleReads, c.itemsRead);
        EXPECT_EQ(hvsim::outstandingBuffers(), 0u);
    }
}
