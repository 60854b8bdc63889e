// crateInput.cpp - one fuzz input: a simulated crate, a configured port on
// it with its records in the in-process database, and requests through asyn.
#include "crateInput.h"

#include <epicsThread.h>
#include <unistd.h>

#include <cstdio>

#include <asynPortDriver.h>
#include <asynShellCommands.h>
#include <epicsThread.h>

#include "drvMorvane.h"
#include "fuzzCrate.h"
#include "hvsim/Simulator.h"
#include "portCallbackThreads.h"
#include "portRequests.h"

namespace cratefuzz {

namespace {

// The port name no other input of this process and no other process uses
// (asyn keeps every port for the life of the process, and the crate
// information file is named after it), and the input's own prefix.
struct Names {
    std::string port;
    std::string prefix;
};

Names nextNames()
{
    static unsigned inputs = 0;
    const std::string number = std::to_string(++inputs);
    return {"FZ" + std::to_string(getpid()) + "_" + number, "FZ" + number + ":"};
}

int parameterCount(asynPortDriver &driver)
{
    int count = 0;
    const char *name = nullptr;
    while (driver.getParamName(count, &name) == asynSuccess) {
        ++count;
    }
    return count;
}

// The link watch of a port may be inside a call of its own (a new log-in
// reads the crate map): a buffer it holds is released within moments.
void checkBuffers(const char *when, std::vector<std::string> &problems)
{
    std::size_t kept = hvsim::outstandingBuffers();
    for (int wait = 0; kept != 0 && wait < 100; ++wait) {
        epicsThreadSleep(0.01);
        kept = hvsim::outstandingBuffers();
    }
    if (kept != 0) {
        problems.push_back(std::to_string(kept) + " list buffers not released " + when);
    }
}

// Mostly arguments that pass the checks, so that the crate is reached.
void configure(ByteReader &in, const std::string &port)
{
    static const char *const addresses[] = {"10.0.0.1", "10.0.0.1", "10.0.0.1", "::1", ""};
    const int systemType = in.below(8) == 0 ? static_cast<std::int8_t>(in.byte()) : 2;
    std::string address = in.pick(addresses);
    const std::string user = in.below(8) == 0 ? in.text(8) : "admin";
    const std::string secret = in.below(8) == 0 ? in.text(8) : cratePassword;
    MorvaneConfig(port.c_str(), systemType, address.data(), user.c_str(), secret.c_str());
    std::remove(("/tmp/Morvane_" + port + "_crateInfo.txt").c_str());
}

}  // namespace

std::vector<std::string> runInput(const std::uint8_t *data, std::size_t size,
                                  FreshDatabase freshDatabase)
{
    std::vector<std::string> problems;
    ByteReader in(data, size);
    const hvsim::CrateDescription description = crate(in);
    hvsim::useCrate(description);
    setRawAnswers(in, description);

    freshDatabase();
    const Names names = nextNames();
    const std::string &port = names.port;
    MorvaneSetEpicsPrefix(names.prefix.c_str());
    configure(in, port);
    checkBuffers("after the configuration", problems);

    auto *driver =
        dynamic_cast<Morvane *>(static_cast<asynPortDriver *>(findAsynPortDriver(port.c_str())));
    if (driver == nullptr) {
        problems.push_back("no driver registered for port " + port);
        return problems;
    }
    const bool configured = driver->getConfigurationError().empty();
    const int parameters = parameterCount(*driver);
    if (!configured && parameters != 0) {
        problems.push_back("failed configuration left parameters: " +
                           driver->getConfigurationError());
    }
    {
        PortRequests requests(port, driver->maxAddr, parameters, configured);
        asynSetTraceMask(port.c_str(), 0, ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER);
        if (!releasePortCallbackThreads(10)) {
            problems.push_back("asyn's port callback thread did not end");
        }
        requests.send(in, problems);
        checkBuffers("after the requests", problems);
    }
    // No link watch of this input's port works on behind the next inputs.
    driver->logOut();
    hvsim::clearFaults();
    hvsim::clearRawAnswers();
    return problems;
}

}  // namespace cratefuzz
