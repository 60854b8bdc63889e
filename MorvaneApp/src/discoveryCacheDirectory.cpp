// discoveryCacheDirectory.cpp - where the ports configured from now on keep
// their discovery cache.
#include "discoveryCacheDirectory.h"

#include <exception>

#include <iocsh.h>

#include "common.h"

namespace {

// The static inside the function is built at its first use, so no caller can meet it before it is
// constructed, whatever the order of static initialization.
std::string &setting()
{
    static std::string directory;
    return directory;
}

const iocshArg directoryArg = {"directory", iocshArgString};
const iocshArg *const directoryArgs[] = {&directoryArg};
const iocshFuncDef discoveryCacheFuncDef = {
    "MorvaneSetDiscoveryCache", 1, directoryArgs,
    "MorvaneSetDiscoveryCache directory\n"
    "  The ports configured after it keep the crate's structure in\n"
    "  <directory>/<port>.discovery.json and, at the next start, take the\n"
    "  channels of the boards found there unchanged from it.  \"\" turns it\n"
    "  off.\n"};

void discoveryCacheCallFunc(const iocshArgBuf *args)
{
    MorvaneSetDiscoveryCache(args[0].sval);
}

}  // namespace

// Returns a reference to the live setting: a later command changes the text behind it, so a caller
// that needs the present value for longer has to copy it.
const std::string &discoveryCacheDirectory()
{
    return setting();
}

void registerDiscoveryCacheCommand()
{
    iocshRegister(&discoveryCacheFuncDef, discoveryCacheCallFunc);
}

int MorvaneSetDiscoveryCache(const char *directory)
{
    try {
        // Assigning a null pointer to a std::string is undefined, so null becomes the empty text
        // here.
        setting() = directory != nullptr ? directory : "";
    } catch (const std::exception &e) {
        printConsoleError(std::string("MorvaneSetDiscoveryCache: not set: ") + e.what());
    }
    return 0;
}
