// screenDirectory.cpp - where the ports configured from now on write their
// operator screens.
#include "screenDirectory.h"

#include <exception>

#include <iocsh.h>

#include "common.h"

namespace {

// The static is made on first use, so it exists whichever function asks first; the setter and the
// getter share this one string.
std::string &setting()
{
    static std::string path;
    return path;
}

const iocshArg pathArg = {"path", iocshArgString};
const iocshArg *const pathArgs[] = {&pathArg};
const iocshFuncDef screenDirectoryFuncDef = {
    "MorvaneSetScreenDirectory", 1, pathArgs,
    "MorvaneSetScreenDirectory path\n"
    "  The ports configured after it that load records write their Phoebus\n"
    "  screens (<port>_crate.bob, <port>_slotNN.bob) into this directory.\n"
    "  \"\" turns it off.\n"};

void screenDirectoryCallFunc(const iocshArgBuf *args)
{
    MorvaneSetScreenDirectory(args[0].sval);
}

}  // namespace

// The reference follows later changes of the setting, so a caller that needs the present value for
// longer must copy it.
const std::string &screenDirectory()
{
    return setting();
}

void registerScreenDirectoryCommand()
{
    iocshRegister(&screenDirectoryFuncDef, screenDirectoryCallFunc);
}

int MorvaneSetScreenDirectory(const char *path)
{
    try {
        // A null path is turned into an empty string, as building a std::string from null is
        // undefined. Exceptions are caught here and reported, so none leaves through the C
        // interface.
        setting() = path != nullptr ? path : "";
    } catch (const std::exception &e) {
        printConsoleError(std::string("MorvaneSetScreenDirectory: not set: ") + e.what());
    }
    return 0;
}
