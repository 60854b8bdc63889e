// dispatchTargets.cpp - the ways of sending one request.
#include "dispatchTargets.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <CAENHVWrapper.h>
#include <asynPortClient.h>
#include <asynPortDriver.h>
#include <asynShellCommands.h>

#include "benchCrates.h"
#include "benchIoc.h"

namespace bench {
namespace {

constexpr const char *portAddress = "10.0.0.1";
constexpr ushort slot = 0;
constexpr ushort channel = 5;

// What the requests write: values the simulated crate accepts.
constexpr epicsInt32 groupWritten = 3;
constexpr epicsUInt32 switchWritten = 1;
constexpr epicsFloat64 voltageWritten = 600.0;
constexpr const char textWritten[] = "bench crate";

constexpr std::size_t octetBufferSize = 64;
constexpr std::size_t propertyTextSize = 4096;

// A port with nothing of its own: every request is served by the base class
// from the parameter library, under the Morvane port's parameter names.
class PlainPort : public asynPortDriver {
public:
    explicit PlainPort(const std::string &name)
        : asynPortDriver(name.c_str(), 1,
                         asynDrvUserMask | asynInt32Mask | asynUInt32DigitalMask | asynFloat64Mask |
                             asynOctetMask,
                         0, ASYN_CANBLOCK, 1, 0, 0)
    {
        int index = 0;
        createParam(parameterOf(Request::readInt32), asynParamInt32, &index);
        setIntegerParam(index, groupWritten);
        createParam(parameterOf(Request::readUInt32Digital), asynParamUInt32Digital, &index);
        setUIntDigitalParam(index, switchWritten, 0xFFFFFFFF);
        createParam(parameterOf(Request::readFloat64), asynParamFloat64, &index);
        setDoubleParam(index, voltageWritten);
        createParam(parameterOf(Request::readOctet), asynParamOctet, &index);
        setStringParam(index, textWritten);
    }
};

}  // namespace

const char *requestName(Request request)
{
    switch (request) {
    case Request::readInt32:
        return "readInt32";
    case Request::writeInt32:
        return "writeInt32";
    case Request::readUInt32Digital:
        return "readUInt32Digital";
    case Request::writeUInt32Digital:
        return "writeUInt32Digital";
    case Request::readFloat64:
        return "readFloat64";
    case Request::writeFloat64:
        return "writeFloat64";
    case Request::readOctet:
        return "readOctet";
    case Request::writeOctet:
        return "writeOctet";
    }
    return "?";
}

bool requestNamed(const std::string &name, Request &request)
{
    for (const Request candidate : allRequests) {
        if (name == requestName(candidate)) {
            request = candidate;
            return true;
        }
    }
    return false;
}

const char *parameterOf(Request request)
{
    switch (request) {
    case Request::readInt32:
    case Request::writeInt32:
        return "S00_C05_CHTOGROUP";
    case Request::readUInt32Digital:
    case Request::writeUInt32Digital:
        return "S00_C05_PW";
    case Request::readFloat64:
    case Request::writeFloat64:
        return "S00_C05_V0SET";
    case Request::readOctet:
    case Request::writeOctet:
        return "C_NAME";
    }
    return "";
}

namespace {

// The request of each kind, made on whatever offers asyn's client calls
// for the four interfaces.
template <typename Int32, typename Digital, typename Float64, typename Octet>
int send(Request request, Int32 &int32, Digital &digital, Float64 &float64, Octet &octet)
{
    switch (request) {
    case Request::readInt32: {
        epicsInt32 value = 0;
        return int32.read(&value);
    }
    case Request::writeInt32:
        return int32.write(groupWritten);
    case Request::readUInt32Digital: {
        epicsUInt32 value = 0;
        return digital.read(&value, 1);
    }
    case Request::writeUInt32Digital:
        return digital.write(switchWritten, 1);
    case Request::readFloat64: {
        epicsFloat64 value = 0;
        return float64.read(&value);
    }
    case Request::writeFloat64:
        return float64.write(voltageWritten);
    case Request::readOctet: {
        char buffer[octetBufferSize];
        size_t nActual = 0;
        int eomReason = 0;
        return octet.read(buffer, sizeof buffer, &nActual, &eomReason);
    }
    case Request::writeOctet: {
        size_t nActual = 0;
        return octet.write(textWritten, sizeof textWritten - 1, &nActual);
    }
    }
    return -1;
}

// One parameter of a port through the port's interface of type I, on an
// asynUser of its own connected to address 0.
template <typename I> class Bound {
public:
    Bound(const std::string &port, const char *interfaceType, const char *parameter)
        : user_(pasynManager->createAsynUser(nullptr, nullptr))
    {
        asynInterface *found = nullptr;
        auto *driver = static_cast<asynPortDriver *>(findAsynPortDriver(port.c_str()));
        if (pasynManager->connectDevice(user_, port.c_str(), 0) != asynSuccess ||
            (found = pasynManager->findInterface(user_, interfaceType, 1)) == nullptr ||
            driver == nullptr || driver->findParam(parameter, &user_->reason) != asynSuccess) {
            throw std::runtime_error(std::string("no ") + interfaceType + " for " + parameter +
                                     " on " + port);
        }
        interface_ = static_cast<I *>(found->pinterface);
        pvt_ = found->drvPvt;
    }
    ~Bound()
    {
        pasynManager->disconnect(user_);
        pasynManager->freeAsynUser(user_);
    }
    Bound(const Bound &) = delete;
    Bound &operator=(const Bound &) = delete;

    template <typename... Args>
    asynStatus call(asynStatus (*I::*method)(void *, asynUser *, Args...), Args... args)
    {
        return (interface_->*method)(pvt_, user_, args...);
    }

private:
    asynUser *user_;
    I *interface_ = nullptr;
    void *pvt_ = nullptr;
};

struct Int32Interface : Bound<asynInt32> {
    Int32Interface(const std::string &port, const char *parameter)
        : Bound(port, asynInt32Type, parameter)
    {}
    asynStatus read(epicsInt32 *value) { return call(&asynInt32::read, value); }
    asynStatus write(epicsInt32 value) { return call(&asynInt32::write, value); }
};

struct DigitalInterface : Bound<asynUInt32Digital> {
    DigitalInterface(const std::string &port, const char *parameter)
        : Bound(port, asynUInt32DigitalType, parameter)
    {}
    asynStatus read(epicsUInt32 *value, epicsUInt32 mask)
    {
        return call(&asynUInt32Digital::read, value, mask);
    }
    asynStatus write(epicsUInt32 value, epicsUInt32 mask)
    {
        return call(&asynUInt32Digital::write, value, mask);
    }
};

struct Float64Interface : Bound<asynFloat64> {
    Float64Interface(const std::string &port, const char *parameter)
        : Bound(port, asynFloat64Type, parameter)
    {}
    asynStatus read(epicsFloat64 *value) { return call(&asynFloat64::read, value); }
    asynStatus write(epicsFloat64 value) { return call(&asynFloat64::write, value); }
};

struct OctetInterface : Bound<asynOctet> {
    OctetInterface(const std::string &port, const char *parameter)
        : Bound(port, asynOctetType, parameter)
    {}
    asynStatus read(char *buffer, size_t size, size_t *nActual, int *eomReason)
    {
        return call(&asynOctet::read, buffer, size, nActual, eomReason);
    }
    asynStatus write(const char *text, size_t size, size_t *nActual)
    {
        return call(&asynOctet::write, text, size, nActual);
    }
};

}  // namespace

struct DispatchTargets::Port {
    explicit Port(const std::string &port)
        : int32(port.c_str(), 0, parameterOf(Request::readInt32)),
          digital(port.c_str(), 0, parameterOf(Request::readUInt32Digital)),
          float64(port.c_str(), 0, parameterOf(Request::readFloat64)),
          octet(port.c_str(), 0, parameterOf(Request::readOctet)),
          int32Interface(port, parameterOf(Request::readInt32)),
          digitalInterface(port, parameterOf(Request::readUInt32Digital)),
          float64Interface(port, parameterOf(Request::readFloat64)),
          octetInterface(port, parameterOf(Request::readOctet))
    {}

    int send(Request request, Way way)
    {
        return way == Way::client ? bench::send(request, int32, digital, float64, octet)
                                  : bench::send(request, int32Interface, digitalInterface,
                                                float64Interface, octetInterface);
    }

    asynInt32Client int32;
    asynUInt32DigitalClient digital;
    asynFloat64Client float64;
    asynOctetClient octet;
    Int32Interface int32Interface;
    DigitalInterface digitalInterface;
    Float64Interface float64Interface;
    OctetInterface octetInterface;
};

DispatchTargets::DispatchTargets()
{
    hvsim::setCallRecording(false);
    hvsim::useCrate(benchCrate(1));
    port_ = newPortName("DISPATCH");
    std::string error;
    if (configureQuietly(port_, portAddress, error) == nullptr) {
        throw std::runtime_error(error);
    }
    removeCrateInfoFile(port_);
    morvane_ = std::make_unique<Port>(port_);

    if (CAENHV_InitSystem(SY4527, LINKTYPE_TCPIP, const_cast<char *>(portAddress), "admin", "admin",
                          &handle_) != 0) {
        throw std::runtime_error("direct log-in refused");
    }

    const std::string plainName = newPortName("PLAIN");
    new PlainPort(plainName);  // asyn keeps every port for the life of the process
    plain_ = std::make_unique<Port>(plainName);
    asynSetTraceFile(port_.c_str(), 0, "/dev/null");
    traceRequests(false);
    startIoc();
}

DispatchTargets::~DispatchTargets() = default;

int DispatchTargets::throughPort(Request request, Way way)
{
    return morvane_->send(request, way);
}

int DispatchTargets::parameterLibrary(Request request, Way way)
{
    return plain_->send(request, way);
}

int DispatchTargets::wrapperAlone(Request request)
{
    const ushort channels[1] = {channel};
    switch (request) {
    case Request::readInt32: {
        std::int32_t value = 0;
        return CAENHV_GetChParam(handle_, slot, "ChToGroup", 1, channels, &value);
    }
    case Request::writeInt32: {
        std::int32_t value = groupWritten;
        return CAENHV_SetChParam(handle_, slot, "ChToGroup", 1, channels, &value);
    }
    case Request::readUInt32Digital: {
        std::uint32_t value = 0;
        return CAENHV_GetChParam(handle_, slot, "Pw", 1, channels, &value);
    }
    case Request::writeUInt32Digital: {
        std::uint32_t value = switchWritten;
        return CAENHV_SetChParam(handle_, slot, "Pw", 1, channels, &value);
    }
    case Request::readFloat64: {
        float value = 0;
        return CAENHV_GetChParam(handle_, slot, "V0Set", 1, channels, &value);
    }
    case Request::writeFloat64: {
        float value = static_cast<float>(voltageWritten);
        return CAENHV_SetChParam(handle_, slot, "V0Set", 1, channels, &value);
    }
    case Request::readOctet: {
        char text[propertyTextSize] = {};
        return CAENHV_GetSysProp(handle_, "Name", text);
    }
    case Request::writeOctet: {
        char text[sizeof textWritten];
        std::memcpy(text, textWritten, sizeof textWritten);
        return CAENHV_SetSysProp(handle_, "Name", text);
    }
    }
    return -1;
}

void DispatchTargets::traceRequests(bool on)
{
    asynSetTraceMask(port_.c_str(), 0,
                     on ? ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER : ASYN_TRACE_ERROR);
}

}  // namespace bench
