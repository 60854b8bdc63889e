// scriptTest.cpp - a start-up script through the real IOC shell: prefix,
// then a crate configured with the records of all its items.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driverSupport.h"

using namespace drivertest;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

namespace {

TEST(StartupScript, SetsThePrefixAndLoadsTheRecordsOfACrate)
{
    using namespace hvsim;
    registerSupport();
    deleteRecords();
    clearLoadCalls();
    hvsim::useCrate(crateWith(
        {property("SwRelease", propString, modeRO, 0, "1.8.3"),
         property("TempAlarm", propReal, modeRW, 55)},
        {std::nullopt,
         board("A7030", {},
               {{numeric("V0Set", modeRW, 50, 0, 3000), word("Status", typeChStatus, modeRO, 1),
                 onOff("Pw", modeRW, false), word("ChToGroup", typeBinary, modeRO, 0)}})}));
    const std::string port = uniquePort("script");

    const ShellRun run = runScript("# one crate, records under SIM:\n"
                                   "MorvaneSetEpicsPrefix(\"SIM:\")\n"
                                   "MorvaneConfig(\"" +
                                   port + "\", 2, \"10.0.0.1\", \"admin\", \"admin\")\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.console.err, IsEmpty()) << "neither the driver nor the loader complains";
    EXPECT_THAT(run.console.out, HasSubstr("function 'initSystem' : "));
    EXPECT_THAT(run.console.out, HasSubstr("Crate information:"));
    EXPECT_THAT(run.console.out,
                HasSubstr("Dumping crate information on '" + infoFilePath(port) + "'... Done\n"));
    EXPECT_THAT(run.console.out,
                HasSubstr("Autogeneration of PVs is enabled with prefix 'SIM:'\n"));

    // name, type, link field, link; in the order the driver loads them
    using Expected = std::tuple<std::string, std::string, std::string, std::string>;
    std::vector<Expected> expected = {
        {"SIM:C:TEMPALARM:Rd", "ai", "INP", "@asyn(" + port + ",0,1)C_TEMPALARM"},
        {"SIM:C:TEMPALARM:St", "ao", "OUT", "@asyn(" + port + ",0,1)C_TEMPALARM"},
        {"SIM:C:SWRELEASE:Rd", "stringin", "INP", "@asyn(" + port + ",0,1)C_SWRELEASE"},
        {"SIM:S01:C00:V0SET:Rd", "ai", "INP", "@asyn(" + port + ",0,1)S01_C00_V0SET"},
        {"SIM:S01:C00:V0SET:St", "ao", "OUT", "@asyn(" + port + ",0,1)S01_C00_V0SET"},
        {"SIM:S01:C00:PW:Rd", "bi", "INP", "@asynMask(" + port + ",0,1,1)S01_C00_PW"},
        {"SIM:S01:C00:PW:St", "bo", "OUT", "@asynMask(" + port + ",0,1,1)S01_C00_PW"},
    };
    const char *suffixes[] = {"_ON", "_RU", "_RD", "_OC", "_OV",  "_UV", "_ET", "_MV",
                              "_ED", "_IT", "_CE", "_UN", "_OVP", "_PF", "_TE"};
    const int keys[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 8192, 16384, 32768};
    for (size_t i = 0; i < std::size(keys); ++i) {
        expected.emplace_back("SIM:S01:C00:STATUS" + std::string(suffixes[i]) + ":Rd", "bi", "INP",
                              "@asynMask(" + port + ",0," + std::to_string(keys[i]) +
                                  ",1)S01_C00_STATUS");
    }
    expected.emplace_back("SIM:S01:C00:CHTOGROUP:Rd", "longin", "INP",
                          "@asyn(" + port + ",0,1)S01_C00_CHTOGROUP");
    // The whole-board commands of the board's writable Pw and V0Set.
    expected.emplace_back("SIM:S01:ALL:PW:St", "bo", "OUT",
                          "@asynMask(" + port + ",0,1,1)S01_ALL_PW");
    expected.emplace_back("SIM:S01:ALL:V0SET:St", "ao", "OUT",
                          "@asyn(" + port + ",0,1)S01_ALL_V0SET");

    // The database holds these records and no others...
    std::vector<Expected> loaded;
    for (const Record &record : records()) {
        const std::string link = record.fields.count("INP") ? "INP" : "OUT";
        loaded.emplace_back(record.name, record.type, link, record.fields.at(link));
    }
    EXPECT_THAT(loaded, UnorderedElementsAreArray(expected));
    // ...loaded in this order, one loader call each.
    std::vector<std::string> loadOrder;
    for (const LoadCall &call : loadCalls()) {
        EXPECT_EQ(call.status, 0) << call.macros;
        // The loader takes the last R of a text.
        const std::string r = call.macros.substr(call.macros.rfind(",R=") + 3);
        loadOrder.push_back("SIM:" + r.substr(0, r.find(',')));
    }
    std::vector<std::string> expectedOrder;
    for (const Expected &record : expected) {
        expectedOrder.push_back(std::get<0>(record));
    }
    EXPECT_THAT(loadOrder, ElementsAreArray(expectedOrder));

    const std::optional<Record> v0set = findRecord("SIM:S01:C00:V0SET:St");
    ASSERT_TRUE(v0set);
    EXPECT_EQ(v0set->fields.at("DTYP"), "asynFloat64");
    EXPECT_EQ(v0set->fields.at("DRVH"), "3000");
    EXPECT_EQ(v0set->fields.at("EGU"), "V");
    EXPECT_EQ(v0set->fields.at("DESC"), "Slot 1, Ch 0, V0Set (RW)");
    const std::optional<Record> on = findRecord("SIM:S01:C00:STATUS_ON:Rd");
    ASSERT_TRUE(on);
    EXPECT_EQ(on->fields.at("DESC"), "Ch is on");
    EXPECT_EQ(on->fields.at("SCAN"), "1 second");
}

TEST(StartupScript, ConfigurationWithItsArgumentsLeftOutFailsOnThePortName)
{
    registerSupport();
    const ShellRun run = runScript("MorvaneConfig\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(
        run.console.err,
        HasSubstr("MorvaneConfig: port '' not configured: The port name must be defined\n"));
}

}  // namespace
