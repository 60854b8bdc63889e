// channelNamesSetting.cpp - whether the ports configured from now on serve
// their channels' names.
#include "channelNamesSetting.h"

#include <string>

#include <iocsh.h>

#include "console.h"
#include "portSettings.h"

namespace {

const iocshArg onArg = {"on", iocshArgInt};
const iocshArg *const onArgs[] = {&onArg};
const iocshFuncDef channelNamesFuncDef = {
    "MorvaneSetChannelNames", 1, onArgs,
    "MorvaneSetChannelNames on\n"
    "  1: the ports configured after it read their channels' names from the\n"
    "  crate (records Snn:Cmm:NAME:Rd and :St, read again every 10 s); 0: not\n"
    "  (the default).\n"};

void channelNamesCallFunc(const iocshArgBuf *args)
{
    MorvaneSetChannelNames(args[0].ival);
}

}  // namespace

void registerChannelNamesCommand()
{
    iocshRegister(&channelNamesFuncDef, channelNamesCallFunc);
}

int MorvaneSetChannelNames(int on)
{
    if (on != 0 && on != 1) {
        printConsoleError("MorvaneSetChannelNames: refused, the setting is unchanged: " +
                          std::to_string(on) + " is neither 0 (off) nor 1 (on)");
        return iocshSetError(1);
    }
    nextPortSettings().channelNames = on == 1;
    return 0;
}
