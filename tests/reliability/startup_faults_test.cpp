// startup_faults_test.cpp - every wrapper call of the discovery failing in
// turn: the console line and the empty step, or the error that ends the
// configuration; no buffer kept, and a port that stays safe to use.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynDriver.h>
#include <asynPortClient.h>
#include <asynStandin.h>

#include "common.h"
#include "driver_support.h"

using namespace drivertest;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

constexpr int faultResult = hvsim::resultReadError;

// What a failed call does to the configuration: the console line it prints
// (empty: none), the error that ends the configuration (empty: none), and
// the prefix of the parameter names the empty step leaves out (empty: one
// property, named by the call).
struct Outcome {
    std::string line;
    std::string error;
    std::vector<std::string> lost;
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
        return {"", "CAENHV_InitSystem: " + text + code, {}};
    }
    if (f == "CAENHV_GetSysPropList") {
        return {"function 'GetPropList' : CAENHV_GetSysPropList: " + text + code, "", {"C_"}};
    }
    if (f == "CAENHV_GetSysPropInfo") {
        return {"", "", {"C_" + processParamName(call.property)}};
    }
    if (f == "CAENHV_GetCrateMap") {
        return {"function 'GetCrateMap' : CAENHV_GetCrateMap: " + text + code, "", {"S"}};
    }
    if (f == "CAENHV_GetBdParamInfo") {
        return {"function 'GetBoardParams' : CAENHV_GetBdParamInfo (slot = " +
                    std::to_string(call.slot) + ") : " + text + code,
                "", boardParameterNames(call.slot)};
    }
    if (f == "CAENHV_GetChParamInfo") {
        return {"function 'GetChannelParams' : CAENHV_GetChParamInfo (slot = " +
                    std::to_string(call.slot) + ") : " + text + code,
                "",
                {channelText(call.slot, call.channel)}};
    }
    // Per-item queries and the reads of the crate report end the configuration.
    return {"", f + " failed: " + text, {}};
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

// One read of each interface on a port that serves nothing.
void expectEveryRequestFails(const std::string &port)
{
    asynPortDriver *driver = asynStandin::findPort(port.c_str());
    ASSERT_NE(driver, nullptr);
    asynUser *user = asynStandin::createAsynUser(port.c_str(), 0);
    epicsInt32 integer = 0;
    epicsFloat64 number = 0;
    epicsUInt32 bits = 0;
    char text[8] = "";
    size_t nActual = 0;
    int eom = 0;
    for (const int reason : {0, 1, 1000}) {
        user->reason = reason;
        driver->lock();
        EXPECT_EQ(driver->readInt32(user, &integer), asynError);
        EXPECT_EQ(driver->writeFloat64(user, 1.0), asynError);
        EXPECT_EQ(driver->readFloat64(user, &number), asynError);
        EXPECT_EQ(driver->readUInt32Digital(user, &bits, 1), asynError);
        EXPECT_EQ(driver->readOctet(user, text, sizeof text, &nActual, &eom), asynError);
        driver->unlock();
    }
    asynStandin::freeAsynUser(user);
}

// A read of a parameter the port still has, with the client of its type.
void expectReadServed(const std::string &port, const std::string &parameter)
{
    const std::string name = parameter.substr(0, parameter.find(' '));
    const std::string type = parameter.substr(parameter.find(' ') + 1);
    asynStatus status = asynError;
    if (type == "Int32") {
        epicsInt32 value = 0;
        status = asynInt32Client(port.c_str(), 0, name.c_str()).read(&value);
    } else if (type == "Float64") {
        epicsFloat64 value = 0;
        status = asynFloat64Client(port.c_str(), 0, name.c_str()).read(&value);
    } else if (type == "UInt32Digital") {
        epicsUInt32 value = 0;
        status = asynUInt32DigitalClient(port.c_str(), 0, name.c_str()).read(&value, ~0u);
    } else {
        char text[64];
        size_t nActual = 0;
        int eom = 0;
        status =
            asynOctetClient(port.c_str(), 0, name.c_str()).read(text, sizeof text, &nActual, &eom);
    }
    EXPECT_EQ(status, asynSuccess) << parameter;
}

TEST(StartupFaults, EachDiscoveryCallFailingInTurn)
{
    registerSupport();
    hvsim::useCrate(smallCrate());
    const std::string baselinePort = uniquePort("baseline");
    hvsim::clearCalls();
    const Console baselineConsole = configure(baselinePort);
    ASSERT_THAT(baselineConsole.err, IsEmpty());
    const std::vector<hvsim::Call> discovery = hvsim::calls();
    const std::vector<std::string> baselineParameters = parameters(baselinePort);
    ASSERT_FALSE(baselineParameters.empty());

    std::set<std::string> kindsFailed;
    for (size_t n = 0; n < discovery.size(); ++n) {
        const hvsim::Call &call = discovery[n];
        const std::string text = "No answer to call " + std::to_string(n);
        SCOPED_TRACE("call " + std::to_string(n) + ": " + call.toString());
        hvsim::useCrate(smallCrate());
        hvsim::addFault(faultAt(call, text));
        const std::string port = uniquePort("fault");

        const Console console = configure(port);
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
            EXPECT_THAT(console.err, IsEmpty());
            std::vector<std::string> kept;
            for (const std::string &parameter : baselineParameters) {
                if (!lostBy(parameter, outcome)) {
                    kept.push_back(parameter);
                }
            }
            EXPECT_LT(kept.size(), baselineParameters.size()) << "the step ended empty";
            EXPECT_EQ(parameters(port), kept);
            ASSERT_FALSE(kept.empty());
            expectReadServed(port, kept.front());
            expectReadServed(port, kept.back());
        }
        EXPECT_EQ(hvsim::outstandingBuffers(), 0u) << "every list buffer released";

        testing::internal::CaptureStdout();
        asynReport(1, port.c_str());
        EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Port: " + port + "\n"));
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
