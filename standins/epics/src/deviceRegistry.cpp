// deviceRegistry.cpp - device support by DTYP name, for the record types
// that may use it.
#include "deviceRegistry.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace epicsStandin {
namespace {

// Maps a DTYP name to a factory and the record types it serves. Registration fills the map and
// binding looks a name up, checks the record type and calls the factory; one mutex guards the map
// for both.
struct Support {
    std::vector<std::string> recordTypes;
    dbStandin::DeviceFactory factory;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Support> supports;
};

Registry &registry()
{
    // Made on first use, so a registration during static initialisation finds it ready.
    static Registry *instance = new Registry;  // registrations last as long as the process
    return *instance;
}

}  // namespace

DeviceBinding bindDevice(const std::string &deviceType, const dbStandin::DeviceLink &link)
{
    Registry &r = registry();
    dbStandin::DeviceFactory factory;
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        const auto found = r.supports.find(deviceType);
        if (found == r.supports.end()) {
            return {nullptr, "no device support \"" + deviceType + "\""};
        }
        const std::vector<std::string> &types = found->second.recordTypes;
        if (std::find(types.begin(), types.end(), link.recordType) == types.end()) {
            return {nullptr, "device support \"" + deviceType +
                                 "\" has no support for record type " + link.recordType};
        }
        // Copied so that the factory can run after the mutex is released; a factory that registers
        // or binds other support would otherwise deadlock.
        factory = found->second.factory;
    }
    return {factory(link), ""};
}

}  // namespace epicsStandin

namespace dbStandin {

void registerDeviceSupport(const std::string &deviceType, std::vector<std::string> recordTypes,
                           DeviceFactory factory)
{
    epicsStandin::Registry &r = epicsStandin::registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    // A second registration under the same name replaces the first, record types included.
    r.supports[deviceType] = {std::move(recordTypes), std::move(factory)};
}

}  // namespace dbStandin
