// portSwitches.cpp - the commands that turn a capability of the next ports
// on or off.
#include "portSwitches.h"

#include "switchSetting.h"

namespace {

const SwitchSetting
    crateCommandsCommand("MorvaneSetCrateCommands",
                         "MorvaneSetCrateCommands on\n"
                         "  1: the ports configured after it read the crate's command list and\n"
                         "  give Kill and ClearAlarm, where the crate lists them, the records\n"
                         "  CMD:KILL:St and CMD:CLEARALARM:St.  0 turns it off (the default).\n",
                         [](const iocshArgBuf *args) { MorvaneSetCrateCommands(args[0].sval); });

const SwitchSetting
    readOnlyCommand("MorvaneSetReadOnly",
                    "MorvaneSetReadOnly on\n"
                    "  1: the ports configured after it only watch their crate: they load\n"
                    "  input records only, write screens without controls, and refuse every\n"
                    "  write from any client.  0 turns it off (the default).\n",
                    [](const iocshArgBuf *args) { MorvaneSetReadOnly(args[0].sval); });

const SwitchSetting
    channelNamesCommand("MorvaneSetChannelNames",
                        "MorvaneSetChannelNames on\n"
                        "  1: the ports configured after it read their channels' names from the\n"
                        "  crate (records Snn:Cmm:NAME:Rd and :St, read again every 10 s); 0: not\n"
                        "  (the default).\n",
                        [](const iocshArgBuf *args) { MorvaneSetChannelNames(args[0].sval); });

const SwitchSetting
    pvaGroupsCommand("MorvaneSetPvaGroups",
                     "MorvaneSetPvaGroups on\n"
                     "  1: the ports configured after it with records make one PV Access\n"
                     "  group per channel, <prefix>Snn:Cmm (read by pvxs's IOC support);\n"
                     "  0 (the default) turns them off.\n",
                     [](const iocshArgBuf *args) { MorvaneSetPvaGroups(args[0].sval); });

}  // namespace

void registerPortSwitches()
{
    crateCommandsCommand.registerCommand();
    readOnlyCommand.registerCommand();
    channelNamesCommand.registerCommand();
    pvaGroupsCommand.registerCommand();
}

int MorvaneSetCrateCommands(const char *on)
{
    return crateCommandsCommand.set(on, nextPortSettings().crateCommands);
}

int MorvaneSetReadOnly(const char *on)
{
    return readOnlyCommand.set(on, nextPortSettings().readOnly);
}

int MorvaneSetChannelNames(const char *on)
{
    return channelNamesCommand.set(on, nextPortSettings().channelNames);
}

int MorvaneSetPvaGroups(const char *on)
{
    return pvaGroupsCommand.set(on, nextPortSettings().pvaGroups);
}
