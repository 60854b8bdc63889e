// devAsynRecords.cpp - asyn's device support for the stand-in's records:
// asynInt32 (longin, longout), asynFloat64 (ai, ao), asynUInt32Digital (bi,
// bo), asynOctetRead (stringin) and asynOctetWrite (stringout).
//
// Binding a record parses its link, connects a client to the port and
// address and resolves the drvInfo to the parameter (drvUserCreate); a
// record that cannot be bound gets an error line naming it.  Each read or
// write is one synchronous request with the port's lock held (the client
// takes it).  A link mask of 0 stands for the whole word.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "asynLink.h"
#include "asynPortClient.h"
#include "asynStandin.h"
#include "devSupStandin.h"

namespace {

using asynStandin::detail::AsynLink;
using dbStandin::DeviceValue;

constexpr epicsUInt32 wholeWord = 0xffffffff;
constexpr std::size_t stringSize = 40;  // a stringin's VAL with its NUL

// asynInt32 and asynFloat64: one value of type T through Client.
template <typename Client, typename T> class ScalarDevice : public dbStandin::DeviceSupport {
public:
    explicit ScalarDevice(const AsynLink &link)
        : client_(link.port.c_str(), link.addr, link.drvInfo.c_str(), link.timeout)
    {}

    bool read(DeviceValue &value) override
    {
        T reading{};
        if (client_.read(&reading) != asynSuccess) {
            return false;
        }
        std::get<T>(value) = reading;
        return true;
    }
    bool write(const DeviceValue &value) override
    {
        return client_.write(std::get<T>(value)) == asynSuccess;
    }

private:
    Client client_;
};

class DigitalDevice : public dbStandin::DeviceSupport {
public:
    explicit DigitalDevice(const AsynLink &link)
        : client_(link.port.c_str(), link.addr, link.drvInfo.c_str(), link.timeout),
          mask_(link.mask != 0 ? link.mask : wholeWord)
    {}

    bool read(DeviceValue &value) override
    {
        epicsUInt32 reading = 0;
        if (client_.read(&reading, mask_) != asynSuccess) {
            return false;
        }
        std::get<epicsUInt32>(value) = reading;
        return true;
    }
    bool write(const DeviceValue &value) override
    {
        return client_.write(std::get<epicsUInt32>(value), mask_) == asynSuccess;
    }
    epicsUInt32 mask() const override { return mask_; }

private:
    asynUInt32DigitalClient client_;
    epicsUInt32 mask_;
};

class OctetDevice : public dbStandin::DeviceSupport {
public:
    explicit OctetDevice(const AsynLink &link)
        : client_(link.port.c_str(), link.addr, link.drvInfo.c_str(), link.timeout)
    {}

    // The text ends at the first NUL within what the driver says it gave.
    bool read(DeviceValue &value) override
    {
        char buffer[stringSize] = {};
        size_t nActual = 0;
        int eomReason = 0;
        if (client_.read(buffer, sizeof buffer, &nActual, &eomReason) != asynSuccess) {
            return false;
        }
        const std::string received(buffer, nActual < sizeof buffer ? nActual : sizeof buffer);
        std::get<std::string>(value) = received.substr(0, received.find('\0'));
        return true;
    }
    bool write(const DeviceValue &value) override
    {
        const std::string &text = std::get<std::string>(value);
        size_t nActual = 0;
        return client_.write(text.c_str(), text.size(), &nActual) == asynSuccess;
    }

private:
    asynOctetClient client_;
};

void bindError(const dbStandin::DeviceLink &link, const char *deviceName,
               const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s %s: %s\n", link.recordName.c_str(), deviceName, message.c_str());
    std::fflush(stderr);
}

template <typename Device> dbStandin::DeviceFactory factory(const char *deviceName, bool withMask)
{
    return [deviceName, withMask](
               const dbStandin::DeviceLink &link) -> std::unique_ptr<dbStandin::DeviceSupport> {
        AsynLink parsed;
        const std::string error =
            asynStandin::detail::parseAsynLink(link.linkText, withMask, parsed);
        if (!error.empty()) {
            bindError(link, deviceName, "bad link \"" + link.linkText + "\": " + error);
            return nullptr;
        }
        try {
            return std::make_unique<Device>(parsed);
        } catch (const std::exception &e) {
            bindError(link, deviceName, e.what());
            return nullptr;
        }
    };
}

}  // namespace

namespace asynStandin {

void registerDeviceSupport()
{
    using Int32Device = ScalarDevice<asynInt32Client, epicsInt32>;
    using Float64Device = ScalarDevice<asynFloat64Client, epicsFloat64>;
    dbStandin::registerDeviceSupport("asynInt32", {"longin", "longout"},
                                     factory<Int32Device>("devAsynInt32", false));
    dbStandin::registerDeviceSupport("asynFloat64", {"ai", "ao"},
                                     factory<Float64Device>("devAsynFloat64", false));
    dbStandin::registerDeviceSupport("asynUInt32Digital", {"bi", "bo"},
                                     factory<DigitalDevice>("devAsynUInt32Digital", true));
    dbStandin::registerDeviceSupport("asynOctetRead", {"stringin"},
                                     factory<OctetDevice>("devAsynOctet", false));
    dbStandin::registerDeviceSupport("asynOctetWrite", {"stringout"},
                                     factory<OctetDevice>("devAsynOctet", false));
}

}  // namespace asynStandin
