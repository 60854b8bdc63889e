// portRegistry.h - the stand-in's asynManager: ports registered by name and
// asynUsers connected to a port and address.
//
// Like asyn, the registry never forgets a port: the entry (name, driver
// pointer, trace mask) stays for the life of the process, also after the
// driver object is destroyed.  Real asyn would then call into freed memory;
// the stand-in notes the destruction and aborts with a clear message at
// such a use instead, so that tests can show that the library never does it.
#ifndef ASYNSTANDIN_PORTREGISTRY_H
#define ASYNSTANDIN_PORTREGISTRY_H

#include <atomic>
#include <string>
#include <vector>

#include "asynDriver.h"

class asynPortDriver;

namespace asynStandin::detail {

struct PortEntry {
    std::string name;
    asynPortDriver *driver;
    int flags;  // ASYN_MULTIDEVICE, ASYN_CANBLOCK
    int autoConnect;
    std::atomic<int> traceMask{ASYN_TRACE_ERROR};
    std::atomic<bool> driverDestroyed{false};
};

// Registers a port; nullptr when the name is taken (the first port stays).
PortEntry *registerPort(const char *name, asynPortDriver *driver, int flags, int autoConnect);
PortEntry *findEntry(const char *name);
std::vector<PortEntry *> allEntries();  // in registration order
// Aborts, naming what was attempted, when the entry's driver is gone.
void requireDriver(const PortEntry &entry, const char *attempt);

// asynUsers, as pasynManager->createAsynUser and connectDevice make them.
asynUser *createUser();
void freeUser(asynUser *user);
void connectUser(asynUser *user, PortEntry *port, int addr);

struct Connection {
    PortEntry *port;  // nullptr when not connected
    int addr;
};
// The connection of an asynUser made by createUser; aborts for any other
// asynUser, which real asyn could not handle either.
Connection connection(const asynUser *user);
// As connection(), but an asynUser not made here counts as unconnected.
Connection connectionOrNone(const asynUser *user);

}  // namespace asynStandin::detail

#endif
