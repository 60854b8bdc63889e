// asynPortClient.cpp - synchronous clients of one parameter of a port.
#include "asynPortClient.h"

#include <stdexcept>
#include <string>

#include "asynPortDriver.h"
#include "portRegistry.h"

namespace {

// One request to the driver, with the port lock held as asyn's interface
// layer holds it.
template <typename Request>
asynStatus callLocked(asynPortDriver *driver, asynUser *pasynUser, const char *what,
                      Request request)
{
    const auto connection = asynStandin::detail::connection(pasynUser);
    // The registry entry outlives the driver object, so the driver is checked again before each
    // request and not just when the client connects.
    asynStandin::detail::requireDriver(*connection.port, what);
    // Cleared so that errorMessage() can't return the text of an earlier request.
    pasynUser->errorMessage[0] = '\0';
    driver->lock();
    const asynStatus status = request();
    driver->unlock();
    return status;
}

}  // namespace

// The order matters: find the port, take its driver, make and connect an asynUser, then resolve
// drvInfo. The connection has to come before the last step, because callLocked gets the port from
// it.
asynPortClient::asynPortClient(const char *portName, int addr, const char *drvInfo, double timeout)
    : pasynUser_(nullptr), driver_(nullptr)
{
    asynStandin::detail::PortEntry *entry = asynStandin::detail::findEntry(portName);
    if (entry == nullptr) {
        throw std::runtime_error(std::string("asynPortClient: port ") +
                                 (portName != nullptr ? portName : "(null)") + " not found");
    }
    asynStandin::detail::requireDriver(*entry, "a client connects");
    driver_ = entry->driver;
    pasynUser_ = asynStandin::detail::createUser();
    pasynUser_->timeout = timeout;
    asynStandin::detail::connectUser(pasynUser_, entry, addr);
    // On success the driver has left the parameter's index in pasynUser_->reason, which later
    // requests carry. The type name and size are not wanted, so both pointers are null.
    const asynStatus status = callLocked(driver_, pasynUser_, "drvUserCreate", [&] {
        return driver_->drvUserCreate(pasynUser_, drvInfo, nullptr, nullptr);
    });
    if (status != asynSuccess) {
        // Built before freeUser, since errorMessage is reached through the asynUser.
        const std::string message = std::string("asynPortClient: port ") + portName + " addr " +
                                    std::to_string(addr) + ": no parameter '" +
                                    (drvInfo != nullptr ? drvInfo : "(null)") +
                                    "': " + pasynUser_->errorMessage;
        // The destructor does not run for an object whose constructor throws, so the asynUser is
        // released here.
        asynStandin::detail::freeUser(pasynUser_);
        throw std::runtime_error(message);
    }
}

// Frees only the asynUser; the driver belongs to the port and stays.
asynPortClient::~asynPortClient()
{
    asynStandin::detail::freeUser(pasynUser_);
}

int asynPortClient::reason() const
{
    return pasynUser_->reason;
}

// Returns a copy, so the text survives the next request, which clears the buffer.
std::string asynPortClient::errorMessage() const
{
    return pasynUser_->errorMessage;
}

// The call is virtual, so it reaches a derived driver's override, or the base class's method where
// there is none.
asynStatus asynInt32Client::read(epicsInt32 *value)
{
    return callLocked(driver(), pasynUser_, "readInt32",
                      [&] { return driver()->readInt32(pasynUser_, value); });
}

asynStatus asynInt32Client::write(epicsInt32 value)
{
    return callLocked(driver(), pasynUser_, "writeInt32",
                      [&] { return driver()->writeInt32(pasynUser_, value); });
}

// The mask goes to the driver unchanged; no bits are cut off here.
asynStatus asynUInt32DigitalClient::read(epicsUInt32 *value, epicsUInt32 mask)
{
    return callLocked(driver(), pasynUser_, "readUInt32Digital",
                      [&] { return driver()->readUInt32Digital(pasynUser_, value, mask); });
}

asynStatus asynUInt32DigitalClient::write(epicsUInt32 value, epicsUInt32 mask)
{
    return callLocked(driver(), pasynUser_, "writeUInt32Digital",
                      [&] { return driver()->writeUInt32Digital(pasynUser_, value, mask); });
}

asynStatus asynFloat64Client::read(epicsFloat64 *value)
{
    return callLocked(driver(), pasynUser_, "readFloat64",
                      [&] { return driver()->readFloat64(pasynUser_, value); });
}

asynStatus asynFloat64Client::write(epicsFloat64 value)
{
    return callLocked(driver(), pasynUser_, "writeFloat64",
                      [&] { return driver()->writeFloat64(pasynUser_, value); });
}

// The pointers go to the driver as given, so what nActual and eomReason hold after a failure is up
// to the driver.
asynStatus asynOctetClient::read(char *buffer, size_t maxChars, size_t *nActual, int *eomReason)
{
    return callLocked(driver(), pasynUser_, "readOctet", [&] {
        return driver()->readOctet(pasynUser_, buffer, maxChars, nActual, eomReason);
    });
}

asynStatus asynOctetClient::write(const char *buffer, size_t maxChars, size_t *nActual)
{
    return callLocked(driver(), pasynUser_, "writeOctet",
                      [&] { return driver()->writeOctet(pasynUser_, buffer, maxChars, nActual); });
}
