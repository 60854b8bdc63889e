// portSwitchesTest.cpp - MorvaneSetCrateCommands and MorvaneSetReadOnly
// through the real IOC shell: 1 and 0 set the switch of the ports configured
// next, anything else is one line and changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driverSupport.h"
#include "portSettings.h"
#include "portSwitches.h"

using namespace drivertest;
using testing::IsEmpty;

namespace {

struct SwitchCommand {
    const char *name;
    bool PortSettings::*setting;
};

const SwitchCommand switchCommands[] = {
    {"MorvaneSetCrateCommands", &PortSettings::crateCommands},
    {"MorvaneSetReadOnly", &PortSettings::readOnly},
};

struct Refusal {
    const char *argument;  // as the script gives it
    const char *reason;
};

TEST(PortSwitches, OneAndZeroSetTheSwitchAndAnythingElseIsOneLine)
{
    registerSupport();
    const Refusal refusals[] = {
        {"yes", "'yes' is neither 0 nor 1"},   {"2", "'2' is neither 0 nor 1"},
        {"-1", "'-1' is neither 0 nor 1"},     {"01", "'01' is neither 0 nor 1"},
        {"\"1 \"", "'1 ' is neither 0 nor 1"}, {"\"\"", "no value given (0 or 1)"},
        {"", "no value given (0 or 1)"},
    };
    for (const SwitchCommand &command : switchCommands) {
        SCOPED_TRACE(command.name);
        const std::string name = command.name;
        const ShellRun on = runScript(name + " 1\n");
        EXPECT_THAT(on.console.err, IsEmpty());
        EXPECT_TRUE(nextPortSettings().*command.setting);
        for (const Refusal &refusal : refusals) {
            SCOPED_TRACE(refusal.argument);
            const ShellRun refused = runScript(name + " " + refusal.argument + "\n");
            EXPECT_EQ(refused.console.err,
                      name + ": refused, the setting is unchanged: " + refusal.reason + "\n");
            EXPECT_TRUE(nextPortSettings().*command.setting) << "the setting stays on";
        }
        const ShellRun off = runScript(name + "(0)\n");
        EXPECT_THAT(off.console.err, IsEmpty());
        EXPECT_FALSE(nextPortSettings().*command.setting);
        const ShellRun refusedWhenOff = runScript(name + " on\n");
        EXPECT_THAT(refusedWhenOff.console.err, testing::HasSubstr("'on' is neither"));
        EXPECT_FALSE(nextPortSettings().*command.setting) << "the setting stays off";
    }
    EXPECT_NE(MorvaneSetReadOnly(nullptr), 0) << "the shell's error";
    EXPECT_FALSE(nextPortSettings().readOnly);
}

}  // namespace
