// portRequests.cpp - requests chosen by the fuzz input on one port.
#include "portRequests.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <asynFloat64.h>
#include <asynInt32.h>
#include <asynOctet.h>
#include <asynPortDriver.h>
#include <asynShellCommands.h>
#include <asynUInt32Digital.h>

#include "drvMorvane.h"
#include "fuzzCrate.h"
#include "hvsim/Simulator.h"

namespace cratefuzz {

namespace {

constexpr int maxRequests = 48;
constexpr double requestTimeout = 1.0;

// Addresses inside the port's three and outside; 0 most often, as records
// use it.  Negative ones reach the port itself.
const int addresses[] = {0, 0, 0, 1, 2, 3, -1, -7};

// A heap buffer of exactly its size, so that the address sanitizer sees
// every byte read or written beyond it.
struct Buffer {
    explicit Buffer(std::size_t size) : bytes(new char[size]), size(size) {}
    std::unique_ptr<char[]> bytes;
    std::size_t size;
};

template <typename Methods> struct Interface {
    Methods *methods = nullptr;
    void *drvPvt = nullptr;
};

template <typename Methods> Interface<Methods> find(asynUser *user, const char *type)
{
    Interface<Methods> found;
    if (asynInterface *i = pasynManager->findInterface(user, type, 1)) {
        found.methods = static_cast<Methods *>(i->pinterface);
        found.drvPvt = i->drvPvt;
    }
    return found;
}

// Whether asyn holds the user's port connected: a port whose link to the
// crate is lost refuses every queued request, which is no problem.
bool portConnected(asynUser *user)
{
    const char *portName = nullptr;
    if (pasynManager->getPortName(user, &portName) != asynSuccess || portName == nullptr) {
        return true;
    }
    asynUser *portUser = pasynManager->createAsynUser(nullptr, nullptr);
    int connected = 1;
    if (pasynManager->connectDevice(portUser, portName, -1) == asynSuccess) {
        pasynManager->isConnected(portUser, &connected);
        pasynManager->disconnect(portUser);
    }
    pasynManager->freeAsynUser(portUser);
    return connected != 0;
}

// The link of the user's port: up, and how often it came back.
std::pair<bool, int> linkState(asynUser *user)
{
    const char *portName = nullptr;
    if (pasynManager->getPortName(user, &portName) != asynSuccess || portName == nullptr) {
        return {true, 0};
    }
    const auto *driver =
        dynamic_cast<Morvane *>(static_cast<asynPortDriver *>(findAsynPortDriver(portName)));
    return driver != nullptr ? std::make_pair(driver->linkUp(), driver->reconnects())
                             : std::make_pair(true, 0);
}

// Runs call with the port locked, as a synchronous client does: through
// asyn's queue where the user's address is one of the port's; else with
// the lock that asyn gives without looking at the connection, since asyn's
// queue holds a request for an address the driver refuses to connect until
// it times out.  A port that cannot be locked is a problem of its own.
template <typename Methods, typename Call>
asynStatus locked(asynUser *user, bool queued, const char *type, std::vector<std::string> &problems,
                  Call &&call)
{
    const Interface<Methods> i = find<Methods>(user, type);
    if (i.methods == nullptr) {
        problems.push_back(std::string("the port has no ") + type + " interface");
        return asynError;
    }
    const std::pair<bool, int> linkBefore = linkState(user);
    const asynStatus lock =
        queued ? pasynManager->queueLockPort(user) : pasynManager->lockPort(user);
    if (lock != asynSuccess) {
        // A port whose link is lost refuses queued requests; one queued as
        // it was lost waits until the link is back or its time is out.
        const std::string why = user->errorMessage;
        const bool linkLost = why.find("not connected") != std::string::npos ||
                              !portConnected(user) || linkState(user) != linkBefore ||
                              !linkBefore.first;
        if (!queued || !linkLost) {
            problems.push_back(std::string("the port could not be locked: ") + user->errorMessage);
        }
        return asynError;
    }
    const asynStatus status = call(*i.methods, i.drvPvt);
    if (queued) {
        pasynManager->queueUnlockPort(user);
    } else {
        pasynManager->unlockPort(user);
    }
    return status;
}

}  // namespace

PortRequests::PortRequests(const std::string &port, int addressCount, int parameterCount,
                           bool configured)
    : port_(port), addressCount_(addressCount), parameterCount_(parameterCount),
      configured_(configured)
{
    for (const int address : addresses) {
        if (users_.count(address) != 0) {
            continue;
        }
        asynUser *user = pasynManager->createAsynUser(nullptr, nullptr);
        user->timeout = requestTimeout;
        if (pasynManager->connectDevice(user, port_.c_str(), address) != asynSuccess) {
            pasynManager->freeAsynUser(user);
            continue;
        }
        // asyn owns the file from here and closes it when it is replaced.
        if (FILE *nowhere = std::fopen("/dev/null", "w")) {
            pasynTrace->setTraceFile(user, nowhere);
        }
        users_[address] = user;
    }
}

PortRequests::~PortRequests()
{
    for (const auto &[address, user] : users_) {
        (void)address;
        pasynTrace->setTraceMask(user, 0);
        pasynTrace->setTraceFile(user, stderr);
        pasynManager->freeAsynUser(user);
    }
}

void PortRequests::send(ByteReader &in, std::vector<std::string> &problems)
{
    for (int n = 0; n < maxRequests && !in.empty(); ++n) {
        const std::size_t op = in.below(13);
        if (op < 8) {
            request(in, op, problems);
        } else if (op == 8) {
            hvsim::setReachable(in.flag());
        } else if (op == 9) {
            hvsim::addFault(fault(in));
        } else if (op == 10) {
            hvsim::clearFaults();
        } else if (op == 11) {
            asynSetTraceMask(port_.c_str(), 0, static_cast<int>(in.word()));
        } else {
            asynReport(static_cast<int>(in.below(3)), port_.c_str());
        }
    }
    hvsim::setReachable(true);
}

void PortRequests::request(ByteReader &in, std::size_t method, std::vector<std::string> &problems)
{
    const int address = in.pick(addresses);
    const auto user = users_.find(address);
    if (user == users_.end()) {
        problems.push_back("no user connected to the port");
        return;
    }
    user->second->reason =
        in.below(8) == 0
            ? static_cast<int>(in.word())
            : static_cast<int>(in.below(static_cast<std::size_t>(parameterCount_) + 3)) - 1;
    const asynStatus status =
        call(in, method, Target{user->second, address < addressCount_}, problems);
    if (status != asynSuccess && status != asynError) {
        problems.push_back("method " + std::to_string(method) + " returned status " +
                           std::to_string(static_cast<int>(status)));
    }
    if (status == asynSuccess && !configured_) {
        problems.push_back("method " + std::to_string(method) +
                           " served a port whose configuration failed");
    }
}

asynStatus PortRequests::call(ByteReader &in, std::size_t method, const Target &target,
                              std::vector<std::string> &problems)
{
    asynUser *user = target.user;
    static const epicsUInt32 masks[] = {0, 0xFFFFFFFFu, 1, 2, 0x8000u};
    switch (method) {
    case 0:
        return locked<asynInt32>(user, target.queued, asynInt32Type, problems,
                                 [&](asynInt32 &i, void *pvt) {
                                     epicsInt32 value = 0;
                                     return i.read(pvt, user, &value);
                                 });
    case 1: {
        const auto value = static_cast<epicsInt32>(in.word());
        return locked<asynInt32>(
            user, target.queued, asynInt32Type, problems,
            [&](asynInt32 &i, void *pvt) { return i.write(pvt, user, value); });
    }
    case 2:
        return locked<asynFloat64>(user, target.queued, asynFloat64Type, problems,
                                   [&](asynFloat64 &i, void *pvt) {
                                       epicsFloat64 value = 0;
                                       return i.read(pvt, user, &value);
                                   });
    case 3: {
        const epicsFloat64 value = number(in);
        return locked<asynFloat64>(
            user, target.queued, asynFloat64Type, problems,
            [&](asynFloat64 &i, void *pvt) { return i.write(pvt, user, value); });
    }
    case 4: {
        const epicsUInt32 mask = in.pick(masks);
        return locked<asynUInt32Digital>(user, target.queued, asynUInt32DigitalType, problems,
                                         [&](asynUInt32Digital &i, void *pvt) {
                                             epicsUInt32 value = 0;
                                             return i.read(pvt, user, &value, mask);
                                         });
    }
    case 5: {
        const epicsUInt32 value = in.word();
        const epicsUInt32 mask = in.pick(masks);
        return locked<asynUInt32Digital>(
            user, target.queued, asynUInt32DigitalType, problems,
            [&](asynUInt32Digital &i, void *pvt) { return i.write(pvt, user, value, mask); });
    }
    case 6:
        return readOctet(in, target, problems);
    default:
        return writeOctet(in, target, problems);
    }
}

// Into a buffer of exactly maxChars bytes holding no NUL.
asynStatus PortRequests::readOctet(ByteReader &in, const Target &target,
                                   std::vector<std::string> &problems)
{
    const std::size_t maxChars = in.below(4) == 0 ? 0 : in.below(64);
    Buffer buffer(maxChars);
    std::memset(buffer.bytes.get(), '#', maxChars);
    size_t nActual = 0;
    int eomReason = 0;
    const asynStatus status = locked<asynOctet>(
        target.user, target.queued, asynOctetType, problems, [&](asynOctet &i, void *pvt) {
            return i.read(pvt, target.user, buffer.bytes.get(), maxChars, &nActual, &eomReason);
        });
    if (status == asynSuccess && maxChars > 0 &&
        (nActual > maxChars || std::memchr(buffer.bytes.get(), '\0', maxChars) == nullptr)) {
        problems.push_back("octet read of " + std::to_string(maxChars) +
                           " characters answered nActual " + std::to_string(nActual) +
                           " or no NUL");
    }
    return status;
}

// Characters without a NUL and maxChars at most their number; or a
// NUL-terminated text with a larger maxChars.
asynStatus PortRequests::writeOctet(ByteReader &in, const Target &target,
                                    std::vector<std::string> &problems)
{
    const std::string text = in.text(48);
    const bool terminated = in.flag();
    Buffer buffer(text.size() + (terminated ? 1 : 0));
    text.copy(buffer.bytes.get(), text.size());
    std::size_t maxChars = in.below(text.size() + 1);
    if (terminated) {
        buffer.bytes[text.size()] = '\0';
        maxChars += in.below(100);
    }
    size_t nActual = 0;
    const asynStatus status = locked<asynOctet>(
        target.user, target.queued, asynOctetType, problems, [&](asynOctet &i, void *pvt) {
            return i.write(pvt, target.user, buffer.bytes.get(), maxChars, &nActual);
        });
    if (status == asynSuccess && nActual > maxChars) {
        problems.push_back("octet write of " + std::to_string(maxChars) +
                           " characters answered nActual " + std::to_string(nActual));
    }
    return status;
}

}  // namespace cratefuzz
