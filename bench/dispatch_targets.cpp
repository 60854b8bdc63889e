// dispatch_targets.cpp - the three ways of issuing one request.
#include "dispatch_targets.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <CAENHVWrapper.h>
#include <asynPortClient.h>
#include <asynPortDriver.h>
#include <asynStandin.h>

#include "bench_crates.h"

namespace bench {
namespace {

// Both the port's configuration and the direct log-in use this address, so the port and the bare
// wrapper calls reach the same simulated crate.
constexpr const char *portAddress = "10.0.0.1";
// Slot and channel must match the S00_C05_ prefix in parameterOf, or the wrapper calls would touch
// another channel than the port's requests. Slot 0 is the one slot that benchCrate(1) fills, and
// channel 5 lies within its 48 channels.
constexpr ushort slot = 0;
constexpr ushort channel = 5;

// What the requests write: values the simulated crate accepts.
constexpr epicsInt32 groupWritten = 3;
constexpr epicsUInt32 switchWritten = 1;
// 600 is exact in single precision, so narrowing it to float in wrapperAlone loses nothing.
constexpr epicsFloat64 voltageWritten = 600.0;
constexpr const char textWritten[] = "bench crate";

constexpr std::size_t octetBufferSize = 64;
// CAENHV_GetSysProp is given no buffer length, so the room for its text has to be generous from
// the start.
constexpr std::size_t propertyTextSize = 4096;

// A port with nothing of its own: every request is served by the base class
// from the parameter library, under the Morvane port's parameter names.
class PlainPort : public asynPortDriver {
public:
    // ASYN_CANBLOCK gives the port its own thread and request queue, so client requests pay for
    // the same queueing as on a port that talks to hardware. The asynDrvUser interface is needed
    // for clients to turn a parameter name into its index.
    explicit PlainPort(const std::string &name)
        : asynPortDriver(name.c_str(), 1,
                         asynDrvUserMask | asynInt32Mask | asynUInt32DigitalMask | asynFloat64Mask |
                             asynOctetMask,
                         0, ASYN_CANBLOCK, 1, 0, 0)
    {
        // One variable takes each new index in turn, so every value must be set before the next
        // createParam overwrites it. The values matter: asynPortDriver answers a read of a
        // parameter that was never set with an error status, which the benchmarks would count as a
        // failed request.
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
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new request lacks its case.
    return "?";
}

// Compares the exact, case-sensitive name with each entry of allRequests. When nothing matches,
// request keeps the value it had.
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

// The read and the write of a kind share one parameter, so four parameters serve eight requests,
// and a client bound with the read's name can also write. These are the names on the asyn side;
// wrapperAlone spells the same parameters as the crate does, for example PW here and Pw there.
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

struct DispatchTargets::Clients {
    explicit Clients(const std::string &port)
        : int32(port.c_str(), 0, parameterOf(Request::readInt32)),
          digital(port.c_str(), 0, parameterOf(Request::readUInt32Digital)),
          float64(port.c_str(), 0, parameterOf(Request::readFloat64)),
          octet(port.c_str(), 0, parameterOf(Request::readOctet))
    {}

    int issue(Request request)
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

    asynInt32Client int32;
    asynUInt32DigitalClient digital;
    asynFloat64Client float64;
    asynOctetClient octet;
};

DispatchTargets::DispatchTargets()
{
    hvsim::useCrate(benchCrate(1));
    port_ = newPortName("DISPATCH");
    std::string error;
    if (configureQuietly(port_, portAddress, error) == nullptr) {
        throw std::runtime_error(error);
    }
    removeCrateInfoFile(port_);
    morvane_ = std::make_unique<Clients>(port_);

    if (CAENHV_InitSystem(SY4527, LINKTYPE_TCPIP, const_cast<char *>(portAddress), "admin", "admin",
                          &handle_) != 0) {
        throw std::runtime_error("direct log-in refused");
    }

    const std::string plainName = newPortName("PLAIN");
    new PlainPort(plainName);  // asyn keeps every port for the life of the process
    plain_ = std::make_unique<Clients>(plainName);
    traceRequests(false);
}

DispatchTargets::~DispatchTargets()
{
    asynStandin::setTraceFile(nullptr);
}

const std::string &DispatchTargets::portName() const
{
    return port_;
}

int DispatchTargets::throughPort(Request request)
{
    return morvane_->issue(request);
}

int DispatchTargets::parameterLibrary(Request request)
{
    return plain_->issue(request);
}

// Makes the wrapper call with no asyn in between and returns the wrapper's code, 0 for success.
// The wrapper takes values through an untyped pointer, so each local must have the parameter's own
// type: float for V0Set, although asyn carries it as a 64-bit value.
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
        // A writable copy, as the wrapper takes a non-const pointer. All 12 bytes are copied,
        // including the null, because the call has no length argument and the text must end
        // itself.
        char text[sizeof textWritten];
        std::memcpy(text, textWritten, sizeof textWritten);
        return CAENHV_SetSysProp(handle_, "Name", text);
    }
    }
    return -1;
}

void DispatchTargets::traceRequests(bool on)
{
    static FILE *const devNull = std::fopen("/dev/null", "w");
    asynStandin::setTraceFile(devNull);
    asynSetTraceMask(port_.c_str(), 0,
                     on ? ASYN_TRACE_ERROR | ASYN_TRACEIO_DRIVER : ASYN_TRACE_ERROR);
}

}  // namespace bench
