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
#include "eventPortsCommand.h"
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

// Mostly arguments that pass the checks, so that the crate is reached.  In
// event mode the crate connects from 127.0.0.1, which is then its address,
// so that no input waits for a connection that cannot come.
void configure(ByteReader &in, const std::string &port, bool events)
{
    static const char *const addresses[] = {"10.0.0.1", "10.0.0.1", "10.0.0.1", "::1", ""};
    const int systemType = in.below(8) == 0 ? static_cast<std::int8_t>(in.byte()) : 2;
    std::string address = events ? "127.0.0.1" : in.pick(addresses);
    const std::string user = in.below(8) == 0 ? in.text(8) : "admin";
    const std::string secret = in.below(8) == 0 ? in.text(8) : cratePassword;
    MorvaneConfig(port.c_str(), systemType, address.data(), user.c_str(), secret.c_str());
    std::remove(("/tmp/Morvane_" + port + "_crateInfo.txt").c_str());
}

// Batches of the crate's events, each with a fault of the input's choice on
// the wire (garbled events, unknown items and indices, broken frames,
// alarms) and changes of the input's items, read by the port's event
// thread.
void sendEvents(ByteReader &in, const hvsim::CrateDescription &description)
{
    static const hvsim::EventFaultKind kinds[] = {
        hvsim::EventFaultKind::drop,      hvsim::EventFaultKind::unknownItem,
        hvsim::EventFaultKind::badIndex,  hvsim::EventFaultKind::malformed,
        hvsim::EventFaultKind::trMode,    hvsim::EventFaultKind::alarm,
        hvsim::EventFaultKind::badFrame};
    const std::size_t batches = in.below(6);
    for (std::size_t b = 0; b < batches && !in.empty(); ++b) {
        if (in.below(2) == 0) {
            hvsim::EventFault fault;
            fault.kind = in.pick(kinds);
            fault.times = 1;
            fault.text = in.text(40);
            hvsim::addEventFault(fault);
        }
        const std::size_t slot = in.below(description.slots.size() + 1);
        if (slot < description.slots.size() && description.slots[slot] &&
            !description.slots[slot]->channels.empty()) {
            const auto &channels = description.slots[slot]->channels;
            const std::size_t channel = in.below(channels.size());
            if (!channels[channel].empty()) {
                const auto &parameter = channels[channel][in.below(channels[channel].size())];
                try {
                    hvsim::setChannelValue(static_cast<int>(slot), static_cast<int>(channel),
                                           parameter.name, static_cast<double>(in.byte()));
                } catch (const std::exception &) {
                    // A parameter the simulator does not keep a value of.
                }
            }
        }
        try {
            hvsim::sendEventsNow();
        } catch (const std::runtime_error &) {
            // The crate is not served (the input's configuration failed).
        }
        epicsThreadSleep(0.002);
    }
    hvsim::clearEventFaults();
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
    const bool events = in.below(4) == 0;
    if (events) {
        MorvaneSetEventPorts(lowestEventPort + 20000, lowestEventPort + 20999);
    }
    configure(in, port, events);
    MorvaneSetEventPorts(0, 0);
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
        if (events) {
            sendEvents(in, description);
        }
        checkBuffers("after the requests", problems);
    }
    // No link watch of this input's port works on behind the next inputs.
    driver->logOut();
    if (hvsim::outstandingEventBatches() != 0) {
        problems.push_back(std::to_string(hvsim::outstandingEventBatches()) +
                           " event batches not released");
    }
    hvsim::clearFaults();
    hvsim::clearRawAnswers();
    return problems;
}

}  // namespace cratefuzz
