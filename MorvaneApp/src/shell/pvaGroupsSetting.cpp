// pvaGroupsSetting.cpp - the PV Access groups of the ports configured next.
#include "pvaGroupsSetting.h"

#include <exception>
#include <optional>
#include <string>

#include <iocsh.h>

#include "console.h"
#include "portSettings.h"

namespace {

const iocshArg onOffArg = {"onOff", iocshArgString};
const iocshArg *const onOffArgs[] = {&onOffArg};
const iocshFuncDef pvaGroupsFuncDef = {
    "MorvaneSetPvaGroups", 1, onOffArgs,
    "MorvaneSetPvaGroups onOff\n"
    "  1: the ports configured after it with records make one PV Access\n"
    "  group per channel, <prefix>Snn:Cmm (read by pvxs's IOC support);\n"
    "  0 (the default) turns them off.\n"};

void pvaGroupsCallFunc(const iocshArgBuf *args)
{
    MorvaneSetPvaGroups(args[0].sval);
}

// The switch a text gives, or nullopt with the reason in problem.
std::optional<bool> parseOnOff(const char *text, std::string &problem)
{
    if (text == nullptr || *text == '\0') {
        problem = "no value given (0 or 1)";
        return std::nullopt;
    }
    const std::string value(text);
    if (value == "0" || value == "1") {
        return value == "1";
    }
    problem = "'" + value + "' is neither 0 nor 1";
    return std::nullopt;
}

}  // namespace

void registerPvaGroupsCommand()
{
    iocshRegister(&pvaGroupsFuncDef, pvaGroupsCallFunc);
}

int MorvaneSetPvaGroups(const char *onOff)
{
    try {
        std::string problem;
        const std::optional<bool> on = parseOnOff(onOff, problem);
        if (!on) {
            printConsoleError("MorvaneSetPvaGroups: refused, the setting is unchanged: " + problem);
            return iocshSetError(1);
        }
        nextPortSettings().pvaGroups = *on;
    } catch (const std::exception &e) {
        printConsoleError(std::string("MorvaneSetPvaGroups: not set: ") + e.what());
        return iocshSetError(1);
    }
    return 0;
}
