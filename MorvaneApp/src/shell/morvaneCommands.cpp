// morvaneCommands.cpp - the IOC shell commands MorvaneConfig and
// MorvaneSetEpicsPrefix, and the registrar of every command of the module.
// Exceptions end here: the shell is C.
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <iocInit.h>
#include <iocsh.h>

#include "configurationChecks.h"
#include "console.h"
#include "drvMorvane.h"
#include "eventPortsCommand.h"
#include "passwordFile.h"
#include "pathCommands.h"
#include "pollPeriod.h"
#include "portSwitches.h"
#include "requiredMacro.h"
#include "wrapperRelease.h"

#include <epicsExport.h>

namespace {

std::string textOrEmpty(const char *text)
{
    return text != nullptr ? std::string(text) : std::string();
}

void refuseConfiguration(const std::string &port, const std::string &reason)
{
    printConsoleError("MorvaneConfig: port '" + port + "' not configured: " + reason);
}

// The password argument, or the first line of the password file when one is
// set; nullopt, after its line, when neither can be used.
std::optional<std::string> crateLoginPassword(const std::string &port, const char *password)
{
    const std::string &path = passwordFilePath();
    if (path.empty()) {
        return textOrEmpty(password);
    }
    if (password != nullptr && password[0] != '\0') {
        refuseConfiguration(port, "a password and a password file ('" + path +
                                      "') were both given; leave the password empty");
        return std::nullopt;
    }
    try {
        return readPasswordFile(path);
    } catch (const std::runtime_error &e) {
        refuseConfiguration(port, "the password file '" + path + "' cannot be used: " + e.what());
        return std::nullopt;
    }
}

}  // namespace

int MorvaneConfig(const char *portName, int systemType, char *ipAddr, const char *userName,
                  const char *password)
{
    const std::string port = textOrEmpty(portName);
    try {
        if (const std::string problem = portNameProblem(port); !problem.empty()) {
            refuseConfiguration(port, problem);
            return 0;
        }
        // The records of a port cannot join a running IOC.
        if (getIocState() != iocVoid) {
            refuseConfiguration(port, "iocInit has run; configure every crate before iocInit");
            return 0;
        }
        // asyn cannot register a name twice: a second driver would be
        // reached by nothing, yet log in again, rewrite the file and load
        // records bound to the first port.
        static std::set<std::string> portsMade;
        if (portsMade.count(port) != 0) {
            refuseConfiguration(port, "The port name is already in use");
            return 0;
        }
        // A library of another release than the header's would have its
        // crate map read wrongly, or read beyond.
        if (const std::string mismatch =
                wrapperReleaseMismatch(loadedWrapperRelease(), builtSerialNumberBytes());
            !mismatch.empty()) {
            refuseConfiguration(port, mismatch);
            return 0;
        }
        const std::optional<std::string> loginPassword = crateLoginPassword(port, password);
        if (!loginPassword) {
            return 0;
        }
        portsMade.insert(port);
        // asyn keeps the port, and so this object, for the life of the IOC.
        const Morvane *driver = new Morvane(port, systemType, textOrEmpty(ipAddr),
                                            textOrEmpty(userName), *loginPassword);
        if (!driver->getConfigurationError().empty()) {
            refuseConfiguration(port, driver->getConfigurationError());
        }
    } catch (const std::exception &e) {
        refuseConfiguration(port, e.what());
    }
    return 0;
}

int MorvaneSetEpicsPrefix(const char *prefix)
{
    if (prefix == nullptr || prefix[0] == '\0') {
        return 0;
    }
    try {
        if (const std::string problem = prefixProblem(prefix); !problem.empty()) {
            printConsoleError(std::string("MorvaneSetEpicsPrefix: prefix '") + prefix +
                              "' refused: " + problem);
            return iocshSetError(1);
        }
        Morvane::epicsPrefix = prefix;
    } catch (const std::exception &e) {
        printConsoleError(std::string("MorvaneSetEpicsPrefix: prefix not set: ") + e.what());
        return iocshSetError(1);
    }
    return 0;
}

namespace {

const iocshArg confArg0 = {"portName", iocshArgString};
const iocshArg confArg1 = {"systemType", iocshArgInt};
const iocshArg confArg2 = {"ipAddr", iocshArgString};
const iocshArg confArg3 = {"userName", iocshArgString};
const iocshArg confArg4 = {"password", iocshArgString};
const iocshArg *const confArgs[] = {&confArg0, &confArg1, &confArg2, &confArg3, &confArg4};
const iocshFuncDef configFuncDef = {
    "MorvaneConfig", 5, confArgs,
    "MorvaneConfig portName systemType ipAddr userName password\n"
    "  Builds the asyn port of one crate: systemType 0 SY1527, 1 SY2527,\n"
    "  2 SY4527, 3 SY5527; ipAddr in dotted-decimal IPv4 form.\n"};

void configCallFunc(const iocshArgBuf *args)
{
    MorvaneConfig(args[0].sval, args[1].ival, args[2].sval, args[3].sval, args[4].sval);
}

const iocshArg epicsPrefixArg0 = {"Prefix", iocshArgString};
const iocshArg *const epicsPrefixArgs[] = {&epicsPrefixArg0};
const iocshFuncDef epicsPrefixFuncDef = {
    "MorvaneSetEpicsPrefix", 1, epicsPrefixArgs,
    "MorvaneSetEpicsPrefix Prefix\n"
    "  Record-name prefix of the ports configured after it; with one set,\n"
    "  each port loads the records of its parameters.\n"};

void epicsPrefixCallFunc(const iocshArgBuf *args)
{
    MorvaneSetEpicsPrefix(args[0].sval);
}

}  // namespace

static void drvMorvaneRegister(void)
{
    iocshRegister(&configFuncDef, configCallFunc);
    iocshRegister(&epicsPrefixFuncDef, epicsPrefixCallFunc);
    registerPathCommands();
    registerPollPeriodCommand();
    registerRequiredMacroCommand();
    registerPortSwitches();
    registerEventPortsCommand();
}

extern "C" {
epicsExportRegistrar(drvMorvaneRegister);
}
