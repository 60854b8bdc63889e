// deviceRegistry.h - the device support names (DTYP) known to the records.
#ifndef EPICSSTANDIN_DEVICEREGISTRY_H
#define EPICSSTANDIN_DEVICEREGISTRY_H

#include <memory>
#include <string>

#include "devSupStandin.h"

namespace epicsStandin {

struct DeviceBinding {
    std::unique_ptr<dbStandin::DeviceSupport> device;  // nullptr when not bound
    std::string error;                                 // why not, when the registry itself refused
};

// Binds a record through the device support named by its DTYP.  The error
// is set when no such support exists for the record's type; a factory that
// refuses the link prints its own error and leaves device null.
DeviceBinding bindDevice(const std::string &deviceType, const dbStandin::DeviceLink &link);

}  // namespace epicsStandin

#endif
