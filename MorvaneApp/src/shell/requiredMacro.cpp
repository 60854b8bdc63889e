// requiredMacro.cpp - a macro a script of the module cannot do without.
#include "requiredMacro.h"

#include <exception>
#include <string>

#include <iocsh.h>

#include "console.h"

namespace {

const iocshArg nameArg = {"name", iocshArgString};
const iocshArg valueArg = {"value", iocshArgString};
const iocshArg *const requireArgs[] = {&nameArg, &valueArg};
const iocshFuncDef requireFuncDef = {
    "MorvaneRequireMacro", 2, requireArgs,
    "MorvaneRequireMacro name value\n"
    "  Fails, with a line naming the macro, when value is empty: in a\n"
    "  script under \"on error break\", as MorvaneRequireMacro(\"P\", \"$(P=)\"),\n"
    "  a macro P that was not given ends the script there.\n"};

void requireCallFunc(const iocshArgBuf *args)
{
    MorvaneRequireMacro(args[0].sval, args[1].sval);
}

}  // namespace

void registerRequiredMacroCommand()
{
    iocshRegister(&requireFuncDef, requireCallFunc);
}

int MorvaneRequireMacro(const char *name, const char *value)
{
    if (value != nullptr && value[0] != '\0') {
        return 0;
    }
    try {
        printConsoleError(std::string("MorvaneRequireMacro: the macro ") +
                          (name != nullptr && name[0] != '\0' ? name : "(no name)") +
                          " is required: give it a value; nothing after this line is done");
    } catch (const std::exception &) {
        // The failure below still ends the script.
    }
    return iocshSetError(1);
}
