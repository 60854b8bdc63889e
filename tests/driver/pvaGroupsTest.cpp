// pvaGroupsTest.cpp - with MorvaneSetPvaGroups(1), each channel's records
// carry the Q:group tags that make the channel one PV Access group, as the
// real record loader left them; without it no record carries one.
#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "driverSupport.h"
#include "portSettings.h"
#include "pvaGroups.h"
#include "portSwitches.h"

using namespace drivertest;
using json = nlohmann::json;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// The groups are on while one lives.
class GroupsOn {
public:
    GroupsOn() { MorvaneSetPvaGroups("1"); }
    ~GroupsOn() { MorvaneSetPvaGroups("0"); }
    GroupsOn(const GroupsOn &) = delete;
    GroupsOn &operator=(const GroupsOn &) = delete;
};

// A record's group tag as JSON; null when it has none.
json groupTag(const std::string &record)
{
    const std::optional<std::string> tag = infoOf(record, "Q:group");
    return tag ? json::parse(*tag) : json();
}

json expectedTag(const std::string &group, const std::string &field, std::optional<int> putOrder)
{
    json mapping = {{"+channel", "VAL"}, {"+trigger", field}};
    if (putOrder) {
        mapping["+putorder"] = *putOrder;
    }
    return {{group, {{"+atomic", false}, {field, mapping}}}};
}

// Slot 0: channel 0 with the five members and two other parameters;
// channel 1 with a write-only VMon, a read-only V0Set and a Pw whose
// on-state text no record can carry; channel 2 with none of the five.
hvsim::CrateDescription groupCrate()
{
    using namespace hvsim;
    return crateWith(
        {}, {board("A1536", {},
                   {{numeric("VMon", modeRO, 0, 0, 3000), numeric("IMon", modeRO, 0, 0, 3),
                     numeric("V0Set", modeRW, 100, 0, 3000), numeric("I0Set", modeRW, 2, 0, 3),
                     onOff("Pw", modeRW, false), numeric("RUp", modeRW, 10, 1, 500),
                     word("Status", typeChStatus, modeRO, 0)},
                    {numeric("VMon", modeWO, 0, 0, 3000), numeric("V0Set", modeRO, 100, 0, 3000),
                     onOff("Pw", modeRW, false, "O\"n")},
                    {numeric("RUp", modeRW, 10, 1, 500)}})});
}

TEST(PvaGroups, EachMemberRecordCarriesTheTagOfItsField)
{
    registerSupport();
    deleteRecords();
    hvsim::useCrate(groupCrate());
    const std::string prefix = uniquePrefix("GRP");
    MorvaneSetEpicsPrefix(prefix.c_str());
    const std::string port = uniquePort("groups");
    Console console;
    {
        const GroupsOn on;
        console = configure(port);
    }
    EXPECT_THAT(console.out, HasSubstr("PV Access groups: 2 groups, one per channel, named " +
                                       prefix + "Snn:Cmm\n"));
    EXPECT_EQ(console.err, "MorvaneConfig: port '" + port +
                               "': slot 0, channel 1, parameter 'Pw' gets no records: its "
                               "on-state text holds a double quote\n");

    const std::string group0 = prefix + "S00:C00";
    const std::string group1 = prefix + "S00:C01";
    const struct {
        std::string record;
        json tag;
    } cases[] = {
        {"S00:C00:VMON:Rd", expectedTag(group0, "VMon", std::nullopt)},
        {"S00:C00:IMON:Rd", expectedTag(group0, "IMon", std::nullopt)},
        {"S00:C00:V0SET:Rd", expectedTag(group0, "V0Set", std::nullopt)},
        {"S00:C00:V0SET:St", expectedTag(group0, "St.V0Set", 1)},
        {"S00:C00:I0SET:Rd", expectedTag(group0, "I0Set", std::nullopt)},
        {"S00:C00:I0SET:St", expectedTag(group0, "St.I0Set", 2)},
        {"S00:C00:PW:Rd", expectedTag(group0, "Pw", std::nullopt)},
        {"S00:C00:PW:St", expectedTag(group0, "St.Pw", 3)},
        // Not members: the channels' other records, a write-only VMon's output.
        {"S00:C00:RUP:Rd", json()},
        {"S00:C00:RUP:St", json()},
        {"S00:C00:STATUS_ON:Rd", json()},
        {"S00:C01:VMON:St", json()},
        {"S00:C01:V0SET:Rd", expectedTag(group1, "V0Set", std::nullopt)},
        {"S00:C02:RUP:Rd", json()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        ASSERT_TRUE(findRecord(prefix + c.record)) << "the record itself is there";
        EXPECT_EQ(groupTag(prefix + c.record), c.tag);
    }
    EXPECT_FALSE(findRecord(prefix + "S00:C01:PW:Rd")) << "an item without records is no member";
    // The tags came from the two templates, one load per member and no more.
    int tagLoads = 0;
    for (const LoadCall &call : loadCalls()) {
        if (call.file.find("pvaGroup") != std::string::npos) {
            ++tagLoads;
            EXPECT_EQ(call.status, 0) << call.macros;
        }
    }
    EXPECT_EQ(tagLoads, 9);
}

TEST(PvaGroups, OffByDefaultAndWithoutRecords)
{
    registerSupport();
    deleteRecords();
    hvsim::useCrate(groupCrate());
    EXPECT_FALSE(nextPortSettings().pvaGroups);
    const std::string prefix = uniquePrefix("NOGRP");
    MorvaneSetEpicsPrefix(prefix.c_str());
    const Console off = configure(uniquePort("nogroups"));
    EXPECT_THAT(off.out, Not(HasSubstr("PV Access groups")));
    const std::vector<Record> loaded = records({"NAME"});
    ASSERT_FALSE(loaded.empty());
    for (const Record &record : loaded) {
        EXPECT_FALSE(infoOf(record.name, "Q:group")) << record.name;
    }

    // A second port under the same prefix loads no records, and so no groups.
    const GroupsOn on;
    const Console refused = configure(uniquePort("nogroups"));
    EXPECT_THAT(refused.err, HasSubstr("no records loaded: the prefix '" + prefix +
                                       "' is already used by the records of port"));
    EXPECT_THAT(refused.out, HasSubstr("PV Access groups: none, no records were loaded\n"));
}

TEST(PvaGroups, FieldNamesKeepOnlyWhatPvxsTakesOfTheCratesNames)
{
    const std::map<std::string, std::string> cases = {
        {"VMon", "VMon"},       {"V0Set", "V0Set"},
        {"V0 Set", "V0Set"},    {"I.Mon", "IMon"},
        {"Pw[1]", "Pw1"},       {"a.b[2].c", "ab2c"},
        {"I0-Set:x", "I0Setx"}, {"under_score", "under_score"},
    };
    for (const auto &[crateName, field] : cases) {
        EXPECT_EQ(groupFieldName(crateName), field) << crateName;
    }
}

TEST(PvaGroups, TheSettingTakesOnlyZeroOrOne)
{
    registerSupport();
    const ShellRun on = runScript("MorvaneSetPvaGroups 1\n");
    EXPECT_THAT(on.console.err, IsEmpty());
    EXPECT_TRUE(nextPortSettings().pvaGroups);
    const std::map<std::string, std::string> refusals = {
        {"2", "'2' is neither 0 nor 1"},       {"yes", "'yes' is neither 0 nor 1"},
        {"\" 1\"", "' 1' is neither 0 nor 1"}, {"-1", "'-1' is neither 0 nor 1"},
        {"\"\"", "no value given (0 or 1)"},   {"", "no value given (0 or 1)"},
    };
    for (const auto &[argument, reason] : refusals) {
        SCOPED_TRACE(argument);
        // A refusal fails the command: "on error break" ends the script there.
        const ShellRun run =
            runScript("on error break\nMorvaneSetPvaGroups " + argument + "\necho after\n");
        EXPECT_EQ(run.console.err, "MorvaneSetPvaGroups: refused, the setting is unchanged: " +
                                       reason + "\niocsh Error: Break\n");
        EXPECT_THAT(run.console.out, Not(HasSubstr("after\n")));
        EXPECT_NE(run.status, 0);
        EXPECT_TRUE(nextPortSettings().pvaGroups) << "unchanged";
    }
    MorvaneSetPvaGroups("0");
    EXPECT_FALSE(nextPortSettings().pvaGroups);
}

}  // namespace
