// snippetTest.cpp - iocsh/morvane.iocsh through the real IOC shell: one
// iocshLoad line configures a crate with every setting it is given, a
// second load takes none of the first one's, and a load without what it
// needs, or with a setting that is refused, configures nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driverSupport.h"
#include "pathCommands.h"
#include "pollPeriod.h"
#include "portSettings.h"
#include "portSwitches.h"

using namespace drivertest;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

const std::string snippet = std::string(MORVANE_TOP) + "/iocsh/morvane.iocsh";

class Snippet : public testing::Test {
protected:
    void SetUp() override
    {
        registerSupport();
        deleteRecords();
        clearLoadCalls();
        hvsim::useCrate(smallCrate());
        char name[] = "/tmp/morvane_snippet_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        passwordFile_ = dir_ + "/crate.password";
        std::ofstream(passwordFile_) << "admin\n";
        ASSERT_EQ(chmod(passwordFile_.c_str(), 0600), 0);
    }
    void TearDown() override
    {
        // Leave the next test the defaults, whatever a load left.
        MorvaneSetPollPeriod("0");
        MorvaneSetDiscoveryCache("");
        MorvaneSetScreenDirectory("");
        MorvaneSetPasswordFile("");
        MorvaneSetPvaGroups("0");
        MorvaneSetCrateCommands("0");
        MorvaneSetReadOnly("0");
        (void)std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // The required macros of a crate on its own port and prefix.
    std::string required(const std::string &port, const std::string &prefix) const
    {
        return "PORT=" + port + ",SYSTEM=2,IP=10.0.0.1,USER=admin,PASSWORD_FILE=" + passwordFile_ +
               ",PREFIX=" + prefix;
    }

    std::string dir_;
    std::string passwordFile_;
};

TEST_F(Snippet, OneLineConfiguresACrateAndASecondLoadTakesNoneOfItsSettings)
{
    const std::string port1 = uniquePort("snip");
    const std::string prefix1 = uniquePrefix("SNA");
    const std::string cache = dir_ + "/cache";
    const std::string screens = dir_ + "/screens";
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    const ShellRun first =
        loadScript(snippet, required(port1, prefix1) + ",POLL_PERIOD=0.5,DISCOVERY_CACHE=" + cache +
                                ",SCREEN_DIRECTORY=" + screens +
                                ",PVA_GROUPS=1,CHANNEL_NAMES=1,CRATE_COMMANDS=1");
    EXPECT_EQ(first.status, 0);
    EXPECT_THAT(first.console.err, IsEmpty());
    EXPECT_THAT(first.console.out,
                HasSubstr("Autogeneration of PVs is enabled with prefix '" + prefix1 + "'\n"));
    EXPECT_THAT(first.console.out, HasSubstr("Poll mode: every 0.5 s\n"));
    EXPECT_THAT(first.console.out, HasSubstr("PV Access groups: 2 groups"));
    EXPECT_THAT(first.console.out, HasSubstr("Writing the screens of port '" + port1 + "'"));
    EXPECT_THAT(first.console.out, HasSubstr("Crate commands: Kill (CMD_KILL)"));
    const Morvane *driver1 = driverOf(port1);
    ASSERT_NE(driver1, nullptr);
    EXPECT_TRUE(driver1->getConfigurationError().empty());
    EXPECT_EQ(access((cache + "/" + port1 + ".discovery.json").c_str(), F_OK), 0);
    EXPECT_EQ(access((screens + "/" + port1 + "_crate.bob").c_str(), F_OK), 0);
    const std::optional<Record> polled = findRecord(prefix1 + "S00:C00:IMON:Rd");
    ASSERT_TRUE(polled);
    EXPECT_EQ(polled->fields.at("SCAN"), "I/O Intr");
    EXPECT_TRUE(infoOf(prefix1 + "S00:C00:IMON:Rd", "Q:group"));
    EXPECT_TRUE(findRecord(prefix1 + "S00:C00:NAME:Rd"));

    // Only the required macros: every optional setting back at its default.
    const std::string port2 = uniquePort("snip");
    const std::string prefix2 = uniquePrefix("SNB");
    const ShellRun second = loadScript(snippet, required(port2, prefix2));
    EXPECT_EQ(second.status, 0);
    EXPECT_THAT(second.console.err, IsEmpty());
    EXPECT_THAT(second.console.out,
                HasSubstr("Autogeneration of PVs is enabled with prefix '" + prefix2 + "'\n"));
    for (const char *inherited :
         {"Poll mode", "PV Access groups", "Discovery cache", "screens", "Crate commands"}) {
        EXPECT_THAT(second.console.out, Not(HasSubstr(inherited)));
    }
    ASSERT_NE(driverOf(port2), nullptr);
    EXPECT_TRUE(driverOf(port2)->getConfigurationError().empty());
    const std::optional<Record> scanned = findRecord(prefix2 + "S00:C00:IMON:Rd");
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->fields.at("SCAN"), "1 second");
    EXPECT_FALSE(infoOf(prefix2 + "S00:C00:IMON:Rd", "Q:group"));
    EXPECT_FALSE(findRecord(prefix2 + "S00:C00:NAME:Rd"));
    EXPECT_EQ(access((cache + "/" + port2 + ".discovery.json").c_str(), F_OK), -1);
    EXPECT_EQ(access((screens + "/" + port2 + "_crate.bob").c_str(), F_OK), -1);
    EXPECT_EQ(pollPeriod(), 0.0);
    EXPECT_THAT(discoveryCacheDirectory(), IsEmpty());
    EXPECT_THAT(screenDirectory(), IsEmpty());
    EXPECT_FALSE(nextPortSettings().pvaGroups);
    EXPECT_FALSE(nextPortSettings().channelNames);
    EXPECT_FALSE(nextPortSettings().crateCommands);
    EXPECT_FALSE(nextPortSettings().readOnly);
}

// Each required macro left out, or given empty, ends the load before any
// setting changes: the settings stay as they were and no port is made.
TEST_F(Snippet, AMissingRequiredMacroEndsTheLoadBeforeAnythingIsSet)
{
    for (const char *macro : {"PORT", "SYSTEM", "IP", "USER", "PASSWORD_FILE", "PREFIX"}) {
        for (const bool empty : {false, true}) {
            SCOPED_TRACE(std::string(macro) + (empty ? " empty" : " left out"));
            const std::string port = uniquePort("snipmiss");
            std::string macros;
            for (const std::string &item :
                 {"PORT=" + port, std::string("SYSTEM=2"), std::string("IP=10.0.0.1"),
                  std::string("USER=admin"), "PASSWORD_FILE=" + passwordFile_,
                  "PREFIX=" + uniquePrefix("SNM")}) {
                if (item.rfind(std::string(macro) + "=", 0) == 0) {
                    if (empty) {
                        macros += std::string(macros.empty() ? "" : ",") + macro + "=";
                    }
                    continue;
                }
                macros += (macros.empty() ? "" : ",") + item;
            }
            MorvaneSetPollPeriod("7");
            MorvaneSetScreenDirectory("/kept");
            const ShellRun run = loadScript(snippet, macros + ",POLL_PERIOD=1,PVA_GROUPS=1");
            EXPECT_NE(run.status, 0);
            EXPECT_EQ(run.console.err, "MorvaneRequireMacro: the macro " + std::string(macro) +
                                           " is required: give it a value; nothing after this "
                                           "line is done\niocsh Error: Break\n");
            EXPECT_THAT(run.console.out, Not(HasSubstr("MorvaneSet")));
            EXPECT_EQ(driverOf(port), nullptr);
            EXPECT_EQ(pollPeriod(), 7.0);
            EXPECT_EQ(screenDirectory(), "/kept");
            EXPECT_FALSE(nextPortSettings().pvaGroups);
        }
    }
}

// A setting its command refuses ends the load before the crate: no port is
// configured with what another load left.
TEST_F(Snippet, ARefusedSettingEndsTheLoadBeforeTheCrate)
{
    const struct {
        std::string macros;
        std::string line;
    } cases[] = {
        {"POLL_PERIOD=-1", "MorvaneSetPollPeriod: refused, the period is unchanged: '-1' is "
                           "negative\n"},
        {"POLL_PERIOD=fast", "MorvaneSetPollPeriod: refused, the period is unchanged: 'fast' is "
                             "not a number of seconds\n"},
        {"PVA_GROUPS=yes", "MorvaneSetPvaGroups: refused, the setting is unchanged: 'yes' is "
                           "neither 0 nor 1\n"},
        {"CRATE_COMMANDS=on", "MorvaneSetCrateCommands: refused, the setting is unchanged: 'on' "
                              "is neither 0 nor 1\n"},
        {"READ_ONLY=2", "MorvaneSetReadOnly: refused, the setting is unchanged: '2' is neither "
                        "0 nor 1\n"},
        {"CHANNEL_NAMES=2", "MorvaneSetChannelNames: refused, the setting is unchanged: '2' is "
                            "neither 0 nor 1\n"},
        {"EVENT_PORT_FIRST=10,EVENT_PORT_LAST=20",
         "MorvaneSetEventPorts: refused, the event ports are unchanged: the range 10 to 20 is not "
         "within 1024 to 32767\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.macros);
        const std::string port = uniquePort("sniprefused");
        const ShellRun run =
            loadScript(snippet, required(port, uniquePrefix("SNR")) + "," + c.macros);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.console.err, c.line + "iocsh Error: Break\n");
        EXPECT_EQ(driverOf(port), nullptr);
    }
    const std::string port = uniquePort("sniprefused");
    const ShellRun badPrefix = loadScript(snippet, required(port, "A B:"));
    EXPECT_NE(badPrefix.status, 0);
    EXPECT_THAT(badPrefix.console.err, HasSubstr("MorvaneSetEpicsPrefix: prefix 'A B:' refused"));
    EXPECT_EQ(driverOf(port), nullptr);
}

}  // namespace
