// The crate description format: what it holds, and the errors for what is wrong.
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>

#include <gmock/gmock.h>

#include "hvsim/Simulator.h"

namespace {

using ::testing::HasSubstr;

TEST(CrateJson, ReadsEveryPartOfADescription)
{
    const hvsim::CrateDescription crate = hvsim::parseCrate(R"({
        // comments are allowed
        "address": "10.1.1.1", "systemType": 3, "user": "u", "password": "p", "live": true,
        "properties": [
            {"name": "Name", "type": "string", "mode": "RW", "value": "crate"},
            {"name": "Odd", "type": 9, "mode": 5, "value": 7},
            {"name": "Speed", "type": "boolean", "mode": "WO", "value": 255}
        ],
        "slots": [
            null,
            {"model": "A1", "description": "two channels", "serial": 65535, "firmware": [2, 10],
             "parameters": [{"name": "BdStatus", "type": "bdstatus", "mode": "RO", "value": 4}],
             "channels": 2, "load": [1e6, 25000000],
             "channelParameters": [
                 {"name": "V0Set", "type": "numeric", "value": 12.5, "min": -1, "max": 3000,
                  "unit": 2, "exp": -3},
                 {"name": "Pw", "type": 1, "on": "Up", "off": "Down"},
                 {"name": "Grp", "type": "binary", "value": -7}
             ]},
            {"model": "A2", "channels": [[{"name": "X", "type": "enum"}], []]}
        ],
        "faults": [{"call": "CAENHV_GetChParam", "slot": 1, "channel": 0, "parameter": "V0Set",
                    "result": 3, "error": "broken", "times": 2},
                   {"property": "Name"}]
    })");
    EXPECT_EQ(crate.address, "10.1.1.1");
    EXPECT_EQ(crate.systemType, 3);
    EXPECT_EQ(crate.user, "u");
    EXPECT_EQ(crate.password, "p");
    EXPECT_TRUE(crate.live);

    ASSERT_EQ(crate.properties.size(), 3u);
    EXPECT_EQ(crate.properties[0].text, "crate");
    EXPECT_EQ(crate.properties[0].mode, hvsim::modeRW);
    EXPECT_EQ(crate.properties[1].type, 9u) << "type codes the wrapper does not know are kept";
    EXPECT_EQ(crate.properties[1].mode, 5u);
    EXPECT_EQ(crate.properties[2].type, hvsim::propBoolean);
    EXPECT_EQ(crate.properties[2].mode, hvsim::modeWO);
    EXPECT_EQ(crate.properties[2].number, 255);

    ASSERT_EQ(crate.slots.size(), 3u);
    EXPECT_FALSE(crate.slots[0]);
    const hvsim::Board &a1 = *crate.slots[1];
    EXPECT_EQ(a1.model, "A1");
    EXPECT_EQ(a1.description, "two channels");
    EXPECT_EQ(a1.serial, 65535);
    EXPECT_EQ(a1.fwMajor, 2);
    EXPECT_EQ(a1.fwMinor, 10);
    ASSERT_EQ(a1.parameters.size(), 1u);
    EXPECT_EQ(a1.parameters[0].type, hvsim::typeBdStatus);
    EXPECT_EQ(a1.parameters[0].mode, hvsim::modeRO);
    EXPECT_EQ(a1.parameters[0].value, 4);
    ASSERT_EQ(a1.channels.size(), 2u);
    for (const auto &channel : a1.channels) {
        ASSERT_EQ(channel.size(), 3u);
        EXPECT_EQ(channel[0].value, 12.5);
        EXPECT_EQ(channel[0].min, -1);
        EXPECT_EQ(channel[0].max, 3000);
        EXPECT_EQ(channel[0].unit, 2);
        EXPECT_EQ(channel[0].exp, -3);
        EXPECT_EQ(channel[0].mode, hvsim::modeRW) << "mode defaults to RW";
        EXPECT_EQ(channel[1].type, hvsim::typeOnOff);
        EXPECT_EQ(channel[1].on, "Up");
        EXPECT_EQ(channel[1].off, "Down");
        EXPECT_EQ(channel[2].value, -7);
    }
    EXPECT_THAT(a1.loads, ::testing::ElementsAre(1e6, 25e6));
    const hvsim::Board &a2 = *crate.slots[2];
    EXPECT_TRUE(a2.loads.empty()) << "the live model gives such channels the default load";
    EXPECT_EQ(a2.fwMajor, 1);
    EXPECT_EQ(a2.fwMinor, 0);
    ASSERT_EQ(a2.channels.size(), 2u);
    EXPECT_EQ(a2.channels[0].at(0).type, hvsim::typeEnum);
    EXPECT_TRUE(a2.channels[1].empty());

    ASSERT_EQ(crate.faults.size(), 2u);
    EXPECT_EQ(crate.faults[0].call, "CAENHV_GetChParam");
    EXPECT_EQ(crate.faults[0].slot, 1);
    EXPECT_EQ(crate.faults[0].channel, 0);
    EXPECT_EQ(crate.faults[0].parameter, "V0Set");
    EXPECT_EQ(crate.faults[0].result, 3);
    EXPECT_EQ(crate.faults[0].error, "broken");
    EXPECT_EQ(crate.faults[0].times, 2);
    EXPECT_EQ(crate.faults[1].call, "") << "absent keys match anything";
    EXPECT_FALSE(crate.faults[1].slot);
    EXPECT_FALSE(crate.faults[1].times);
    EXPECT_EQ(crate.faults[1].property, "Name");
}

TEST(CrateJson, ASingleCrateAnswersAnyAddressAndAListNeedsOne)
{
    EXPECT_EQ(hvsim::parseCrate("{}").address, "");
    const auto crates = hvsim::parseCrates(
        R"({"crates": [{"address": "10.0.0.1"}, {"address": "10.0.0.2", "systemType": 1}]})");
    ASSERT_EQ(crates.size(), 2u);
    EXPECT_EQ(crates[1].address, "10.0.0.2");
    EXPECT_EQ(crates[1].systemType, 1);
    EXPECT_EQ(hvsim::parseCrates("{}").size(), 1u);
}

TEST(CrateJson, RebootIsScheduledInSecondsOfTheSimulatorsClock)
{
    const hvsim::CrateDescription crate =
        hvsim::parseCrate(R"({"reboot": {"at": 12.5, "seconds": 0}})");
    ASSERT_TRUE(crate.reboot.has_value());
    EXPECT_EQ(crate.reboot->at, 12.5);
    EXPECT_EQ(crate.reboot->seconds, 0);
    EXPECT_FALSE(hvsim::parseCrate("{}").reboot.has_value()) << "no reboot unless described";
}

TEST(CrateJson, AReadOnlyNumericParameterMayHaveANoiseAmplitudeOfItsOwn)
{
    const hvsim::CrateDescription crate = hvsim::parseCrate(R"({"slots": [{"model": "A1",
        "parameters": [{"name": "Temp", "type": "numeric", "mode": "RO", "min": -20, "max": 100,
                        "noise": 0.01}],
        "channels": 1, "channelParameters": [
            {"name": "VMon", "type": "numeric", "mode": "RO", "max": 3000, "noise": 0.0005},
            {"name": "IMon", "type": "numeric", "mode": 0, "max": 300, "noise": 0},
            {"name": "Count", "type": "numeric", "mode": "RO", "noise": 0},
            {"name": "VMax", "type": "numeric", "mode": "RO", "max": 3000}]}]})");
    const hvsim::Board &board = *crate.slots[0];
    EXPECT_EQ(board.parameters[0].noise, 0.01);
    const auto &channel = board.channels[0];
    EXPECT_EQ(channel[0].noise, 0.0005);
    EXPECT_EQ(channel[1].noise, 0.0) << "0: exact readings whatever HVSIM_NOISE says";
    EXPECT_EQ(channel[2].noise, 0.0) << "0 needs no range";
    EXPECT_FALSE(channel[3].noise) << "absent: the crate-wide amplitude";
}

struct ErrorCase {
    const char *json;
    const char *message;
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.json;
}

class CrateJsonErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CrateJsonErrors, SayWhatIsWrongAndWhere)
{
    try {
        hvsim::parseCrates(GetParam().json);
        FAIL() << "no error for " << GetParam().json;
    } catch (const std::runtime_error &error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrateJsonErrors,
    ::testing::Values(
        ErrorCase{
            R"({"systemType": 2,)",
            "invalid JSON: [json.exception.parse_error.101] parse error at line 1, column 18"},
        ErrorCase{"[]", "top level: expected an object, found an array"},
        ErrorCase{R"({"colour": "red"})", "top level: unknown key \"colour\""},
        ErrorCase{R"({"systemType": 4})", "systemType: 4 is out of range (0 to 3)"},
        ErrorCase{R"({"user": 5})", "user: expected a text, found 5"},
        ErrorCase{R"({"live": 1})", "live: expected true or false, found 1"},
        ErrorCase{R"({"properties": [{"name": "P", "type": "uint16", "value": 70000}]})",
                  "properties[0].value: 70000 is out of range (0 to 65535)"},
        ErrorCase{R"({"properties": [{"name": "P", "type": "int16", "value": -40000}]})",
                  "properties[0].value: -40000 is out of range (-32768 to 32767)"},
        ErrorCase{R"({"properties": [{"name": "P", "type": "string", "value": 5}]})",
                  "properties[0].value: expected a text, found 5"},
        ErrorCase{
            R"({"properties": [{"name": "P", "type": "real", "mode": "RX"}]})",
            "properties[0].mode: unknown mode \"RX\" (expected a number or one of RO, WO, RW)"},
        ErrorCase{R"({"properties": [{"name": "P"}]})", "properties[0]: missing key \"type\""},
        ErrorCase{R"({"slots": {}})", "slots: expected a list, found an object"},
        ErrorCase{
            R"({"slots": [null, {"model": "A", "parameters": [{"name": "X", "type": "numerc"}]}]})",
            "slots[1].parameters[0].type: unknown parameter type \"numerc\""},
        ErrorCase{R"({"slots": [{"model": "A", "parameters": [{"type": 0}]}]})",
                  "slots[0].parameters[0]: missing key \"name\""},
        ErrorCase{R"({"slots": [{"model": "A", "parameters": [{"name": "", "type": 0}]}]})",
                  "slots[0].parameters[0].name: must not be empty"},
        ErrorCase{R"({"slots": [{"model": ""}]})", "slots[0].model: must not be empty"},
        ErrorCase{R"({"slots": [{"description": "no model"}]})", "slots[0]: missing key \"model\""},
        ErrorCase{R"({"slots": [{"model": "A", "firmware": [1]}]})",
                  "slots[0].firmware: expected [major, minor]"},
        ErrorCase{R"({"slots": [{"model": "A", "firmware": [1, 256]}]})",
                  "slots[0].firmware[1]: 256 is out of range (0 to 255)"},
        ErrorCase{R"({"slots": [{"model": "A", "serial": 1.5}]})",
                  "slots[0].serial: expected an integer, found the number 1.5"},
        ErrorCase{
            R"({"slots": [{"model": "A", "channels": 2, "channelParameters": [{"name": "Pw", "type": "onoff", "min": 0}]}]})",
            "slots[0].channelParameters[0].min: only numeric parameters have it"},
        ErrorCase{
            R"({"slots": [{"model": "A", "channels": 1, "channelParameters": [{"name": "V", "type": 0, "on": "x"}]}]})",
            "slots[0].channelParameters[0].on: only on/off parameters have it"},
        ErrorCase{
            R"({"slots": [{"model": "A", "channels": [[], [{"name": "Pw", "type": 1, "value": -1}]]}]})",
            "slots[0].channels[1][0].value: -1 is out of range (0 to 4294967295)"},
        ErrorCase{R"({"slots": [{"model": "A", "channels": [[]], "channelParameters": []}]})",
                  "slots[0].channelParameters: not allowed when \"channels\" lists each channel's "
                  "parameters"},
        ErrorCase{R"({"slots": [{"model": "A", "channels": "many"}]})",
                  "slots[0].channels: expected a list, found a string"},
        ErrorCase{R"({"slots": [{"model": "A", "channels": 2, "load": [1e6]}]})",
                  "slots[0].load: one load per channel: 2 channels but 1 in the list"},
        ErrorCase{R"({"slots": [{"model": "A", "channels": 2, "load": [1e6, -5]}]})",
                  "slots[0].load[1]: -5 is not a load (more than 0 ohms)"},
        ErrorCase{R"({"slots": [{"model": "A", "channels": 2, "load": 0}]})",
                  "slots[0].load: 0 is not a load (more than 0 ohms)"},
        ErrorCase{R"({"slots": [{"model": "A", "channels": 2, "load": "1M"}]})",
                  "slots[0].load: expected a number, found a string"},
        ErrorCase{
            R"({"slots": [{"model": "A", "parameters": [{"name": "V", "type": "numeric", "max": 9, "noise": 0.1}]}]})",
            "slots[0].parameters[0].noise: only read-only parameters have it (setpoints do not "
            "fluctuate)"},
        ErrorCase{
            R"({"slots": [{"model": "A", "channels": 1, "channelParameters": [{"name": "S", "type": "chstatus", "mode": "RO", "noise": 0.1}]}]})",
            "slots[0].channelParameters[0].noise: only numeric parameters have it"},
        ErrorCase{
            R"({"slots": [{"model": "A", "channels": 1, "channelParameters": [{"name": "Pw", "type": "onoff", "mode": "RO", "noise": 0}]}]})",
            "slots[0].channelParameters[0].noise: only numeric parameters have it"},
        ErrorCase{
            R"({"slots": [{"model": "A", "channels": 1, "channelParameters": [{"name": "V", "type": 0, "mode": "RO", "max": 9, "noise": 1.5}]}]})",
            "slots[0].channelParameters[0].noise: 1.5 is out of range (0 to 1, a fraction of the "
            "range)"},
        ErrorCase{
            R"({"slots": [{"model": "A", "channels": 1, "channelParameters": [{"name": "V", "type": 0, "mode": "RO", "max": 9, "noise": -0.1}]}]})",
            "slots[0].channelParameters[0].noise: -0.1 is out of range (0 to 1, a fraction of the "
            "range)"},
        ErrorCase{
            R"({"slots": [{"model": "A", "channels": 1, "channelParameters": [{"name": "V", "type": 0, "mode": "RO", "max": 9, "noise": "1%"}]}]})",
            "slots[0].channelParameters[0].noise: expected a number, found a string"},
        ErrorCase{
            R"({"slots": [{"model": "A", "channels": 1, "channelParameters": [{"name": "V", "type": 0, "mode": "RO", "min": 5, "max": 5, "noise": 0.1}]}]})",
            "slots[0].channelParameters[0].noise: the parameter needs a range (max above min) for "
            "noise"},
        ErrorCase{R"({"faults": [{"call": "CAENHV_GetChParm"}]})",
                  "faults[0].call: unknown wrapper function \"CAENHV_GetChParm\""},
        ErrorCase{R"({"faults": [{"times": -1}]})", "faults[0].times: -1 is out of range"},
        ErrorCase{R"({"reboot": 10})", "reboot: expected an object, found 10"},
        ErrorCase{R"({"reboot": {"at": 10}})", "reboot: missing key \"seconds\""},
        ErrorCase{R"({"reboot": {"seconds": 5}})", "reboot: missing key \"at\""},
        ErrorCase{R"({"reboot": {"at": -1, "seconds": 5}})",
                  "reboot.at: -1 is out of range (0 to 1e9 seconds)"},
        ErrorCase{R"({"reboot": {"at": 1, "seconds": 2e9}})",
                  "reboot.seconds: 2000000000.0 is out of range (0 to 1e9 seconds)"},
        ErrorCase{R"({"reboot": {"at": 1, "seconds": "5"}})",
                  "reboot.seconds: expected a number, found a string"},
        ErrorCase{R"({"reboot": {"at": 1, "seconds": 5, "slot": 2}})",
                  "reboot: unknown key \"slot\" (expected at, seconds)"},
        ErrorCase{R"({"eventFaults": {"kind": "drop"}})",
                  "eventFaults: expected a list, found an object"},
        ErrorCase{R"({"eventFaults": [{"times": 1}]})", "eventFaults[0]: missing key \"kind\""},
        ErrorCase{R"({"eventFaults": [{"kind": "garble"}]})",
                  "eventFaults[0].kind: unknown event fault \"garble\" (expected drop, unknownItem, "
                  "badIndex, malformed, trMode, alarm, badFrame)"},
        ErrorCase{R"({"eventFaults": [{"kind": "drop", "times": -2}]})",
                  "eventFaults[0].times: -2 is out of range"},
        ErrorCase{R"({"eventFaults": [{"kind": "alarm", "text": 3}]})",
                  "eventFaults[0].text: expected a text, found 3"},
        ErrorCase{R"({"eventFaults": [{"kind": "drop", "slot": 1}]})",
                  "eventFaults[0]: unknown key \"slot\" (expected kind, times, text)"},
        ErrorCase{R"({"crates": []})", "crates: the list is empty"},
        ErrorCase{R"({"crates": [{"user": "a"}]})", "crates[0]: missing key \"address\""},
        ErrorCase{R"({"crates": [{"address": "1"}, {"address": "1"}]})",
                  "crates[1].address: \"1\" is also the address of an earlier crate"},
        ErrorCase{R"({"crates": [{"address": "1", "slots": [{"model": "A", "serial": -1}]}]})",
                  HVSIM_TEST_WRAPPER_RELEASE == 7
                      ? "crates[0].slots[0].serial: -1 is out of range (0 to 4294967295)"
                      : "crates[0].slots[0].serial: -1 is out of range (0 to 65535)"},
        ErrorCase{R"({"crates": [], "user": "x"})", "top level: unknown key \"user\""}));

TEST(CrateJson, ParseCrateWantsOneCrate)
{
    EXPECT_THROW(hvsim::parseCrate(R"({"crates": [{"address": "1"}]})"), std::runtime_error);
}

TEST(CrateJson, FileErrorsNameTheFile)
{
    const std::string missing =
        ::testing::TempDir() + "hvsim_no_such_file_" + std::to_string(getpid()) + ".json";
    try {
        hvsim::useCrateFile(missing);
        FAIL();
    } catch (const std::runtime_error &error) {
        EXPECT_THAT(error.what(), HasSubstr("cannot open crate file '" + missing + "'"));
    }

    const std::string bad =
        ::testing::TempDir() + "hvsim_bad_" + std::to_string(getpid()) + ".json";
    std::ofstream(bad) << R"({"slots": [{"model": "A", "channels": 70000}]})";
    try {
        hvsim::useCrateFile(bad);
        FAIL();
    } catch (const std::runtime_error &error) {
        EXPECT_THAT(error.what(), HasSubstr("crate file '" + bad + "': slots[0].channels: 70000"));
    }
}

}  // namespace
