/* devSupStandin.h - device support of the stand-in's records: what a DTYP
 * such as "asynFloat64" provides to the records that name it, the way a dset
 * does in EPICS.  The asyn stand-in registers its device support with
 * registerDeviceSupport; iocInit binds every record through it. */
#ifndef DEVSUPSTANDIN_H
#define DEVSUPSTANDIN_H

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "epicsTypes.h"

namespace dbStandin {

/* The value a record exchanges with its device: double (ai, ao), epicsInt32
 * (longin, longout), epicsUInt32 (bi, bo: the raw value RVAL) or text
 * (stringin, stringout).  A record passes in a value of its own kind. */
using DeviceValue = std::variant<double, epicsInt32, epicsUInt32, std::string>;

/* One record's binding to its hardware.  Called with the record's lock held,
 * from a scan thread or the shell; one call is one synchronous request. */
class DeviceSupport {
public:
    virtual ~DeviceSupport() = default;
    /* false when the driver refused the request: the record then goes into
     * READ or WRITE alarm with INVALID severity. */
    virtual bool read(DeviceValue &value) = 0;
    virtual bool write(const DeviceValue &value) = 0;
    /* The bit mask of the link (bi, bo); 0 when the link has none. */
    virtual epicsUInt32 mask() const { return 0; }
};

/* What a record tells its device support when iocInit binds it. */
struct DeviceLink {
    std::string recordName;
    std::string recordType;
    std::string linkText; /* INP or OUT */
};

/* Binds one record; returns nullptr after printing an error line that names
 * the record when the link cannot be bound (bad text, unknown port or
 * parameter).  May throw nothing. */
using DeviceFactory = std::function<std::unique_ptr<DeviceSupport>(const DeviceLink &link)>;

/* Makes deviceType (the DTYP text) available to records of the given types;
 * a later registration of the same name replaces the earlier one. */
void registerDeviceSupport(const std::string &deviceType, std::vector<std::string> recordTypes,
                           DeviceFactory factory);

}  // namespace dbStandin

#endif /* DEVSUPSTANDIN_H */
