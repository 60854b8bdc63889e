// portRegistry.cpp - port entries and asynUser connections.
#include "portRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace asynStandin::detail {
namespace {

// Keeps two process-wide tables under one mutex: ports by name, and the asynUsers handed out, each
// with the port and address it is connected to. Port entries are never removed, so a PortEntry
// pointer stays usable after the lock is released. An asynUser goes from createUser through
// connectUser to freeUser, and the connection lookups read what connectUser stored. Finding the
// pointer in the table is how the code tells its own asynUsers from others.
constexpr int errorMessageSize = 160;

// What createUser allocates: the asynUser its clients see, and the
// connection that only the manager knows.
struct UserBlock {
    asynUser user;
    Connection connection;
    // Part of the same allocation as the asynUser, whose errorMessage points here, so the buffer
    // lives until freeUser deletes the block.
    char message[errorMessageSize];
};

struct Registry {
    std::mutex mutex;
    std::deque<PortEntry> ports;  // never shrinks: entries keep their address
    std::unordered_map<std::string, PortEntry *> byName;
    std::unordered_map<const asynUser *, UserBlock *> users;
};

Registry &registry()
{
    // The language runs this initialisation once even when several threads make the first call
    // together. As the object is not deleted, destructors of other static objects can still use
    // the registry at exit.
    static Registry *instance = new Registry;  // never destroyed, as in asyn
    return *instance;
}

}  // namespace

PortEntry *registerPort(const char *name, asynPortDriver *driver, int flags, int autoConnect)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    // The test and the insertion below share one lock, so two threads registering the same name
    // cannot both succeed.
    if (r.byName.count(name) != 0) {
        return nullptr;
    }
    // Built in place because the atomic members make PortEntry neither copyable nor movable.
    // Adding at the end of a deque also leaves the addresses in byName valid.
    PortEntry &entry = r.ports.emplace_back();
    entry.name = name;
    entry.driver = driver;
    entry.flags = flags;
    entry.autoConnect = autoConnect;
    r.byName.emplace(entry.name, &entry);
    return &entry;
}

PortEntry *findEntry(const char *name)
{
    if (name == nullptr) {
        return nullptr;
    }
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto found = r.byName.find(name);
    return found == r.byName.end() ? nullptr : found->second;
}

// Returns a snapshot: ports registered after the call are not in it, but its pointers can be used
// without the lock.
std::vector<PortEntry *> allEntries()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    std::vector<PortEntry *> entries;
    for (PortEntry &entry : r.ports) {
        entries.push_back(&entry);
    }
    return entries;
}

// Needs no lock, since the flag is atomic and registerPort fills in the name before it hands out
// the entry.
void requireDriver(const PortEntry &entry, const char *attempt)
{
    if (entry.driverDestroyed) {
        std::fprintf(stderr,
                     "asyn stand-in: %s on port %s, whose driver object has been destroyed; "
                     "asyn keeps the port registered and would call into freed memory\n",
                     attempt, entry.name.c_str());
        std::abort();
    }
}

asynUser *createUser()
{
    auto block = std::make_unique<UserBlock>();
    block->user = asynUser{};
    block->user.errorMessage = block->message;
    block->user.errorMessageSize = errorMessageSize;
    block->message[0] = '\0';
    block->connection = {nullptr, -1};
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    // Taken before release() below, which empties block; from then on the table holds the only
    // owning pointer, and freeUser is what deletes it.
    asynUser *user = &block->user;
    r.users.emplace(user, block.release());
    return user;
}

void freeUser(asynUser *user)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    // The pointer is only compared as a key, not followed, so null or an asynUser from elsewhere
    // is ignored.
    const auto found = r.users.find(user);
    if (found != r.users.end()) {
        delete found->second;
        r.users.erase(found);
    }
}

// A second call replaces the earlier connection, and an asynUser not in the table is left alone
// without any report.
void connectUser(asynUser *user, PortEntry *port, int addr)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto found = r.users.find(user);
    if (found != r.users.end()) {
        found->second->connection = {port, addr};
    }
}

Connection connectionOrNone(const asynUser *user)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto found = r.users.find(user);
    return found == r.users.end() ? Connection{nullptr, -1} : found->second->connection;
}

// The result is a copy taken under the lock, so a later connectUser does not alter what the caller
// holds. The inner scope releases the mutex before the failure message is printed.
Connection connection(const asynUser *user)
{
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.mutex);
        const auto found = r.users.find(user);
        if (found != r.users.end()) {
            return found->second->connection;
        }
    }
    std::fprintf(stderr,
                 "asyn stand-in: asynUser %p was not made by the asyn manager "
                 "(asynStandin::createAsynUser or a client class)\n",
                 static_cast<const void *>(user));
    std::abort();
}

}  // namespace asynStandin::detail
