// pathCommands.cpp - the commands that set a path.
#include "pathCommands.h"

#include "pathSetting.h"

namespace {

std::string &passwordFileSetting()
{
    static std::string path;
    return path;
}

const PathSetting
    passwordFileCommand("MorvaneSetPasswordFile", "path",
                        "MorvaneSetPasswordFile path\n"
                        "  The ports configured after it take the crate's password from the first\n"
                        "  line of this file (a regular file only its owner can read); give\n"
                        "  MorvaneConfig an empty password then.  \"\" clears the setting.\n",
                        [](const iocshArgBuf *args) { MorvaneSetPasswordFile(args[0].sval); });

const PathSetting
    discoveryCacheCommand("MorvaneSetDiscoveryCache", "directory",
                          "MorvaneSetDiscoveryCache directory\n"
                          "  The ports configured after it keep the crate's structure in\n"
                          "  <directory>/<port>.discovery.json and, at the next start, take the\n"
                          "  channels of the boards found there unchanged from it.  \"\" turns it\n"
                          "  off.\n",
                          [](const iocshArgBuf *args) { MorvaneSetDiscoveryCache(args[0].sval); });

const PathSetting screenDirectoryCommand(
    "MorvaneSetScreenDirectory", "path",
    "MorvaneSetScreenDirectory path\n"
    "  The ports configured after it that load records write their Phoebus\n"
    "  screens (<port>_crate.bob, <port>_slotNN.bob) into this directory.\n"
    "  \"\" turns it off.\n",
    [](const iocshArgBuf *args) { MorvaneSetScreenDirectory(args[0].sval); });

}  // namespace

const std::string &passwordFilePath()
{
    return passwordFileSetting();
}

void registerPathCommands()
{
    passwordFileCommand.registerCommand();
    screenDirectoryCommand.registerCommand();
    discoveryCacheCommand.registerCommand();
}

int MorvaneSetPasswordFile(const char *path)
{
    return passwordFileCommand.set(path, passwordFileSetting());
}

int MorvaneSetDiscoveryCache(const char *directory)
{
    return discoveryCacheCommand.set(directory, nextPortSettings().discoveryCacheDirectory);
}

int MorvaneSetScreenDirectory(const char *path)
{
    return screenDirectoryCommand.set(path, nextPortSettings().screenDirectory);
}
