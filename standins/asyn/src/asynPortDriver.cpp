// asynPortDriver.cpp - the base class of port drivers: registration of the
// port, the parameter library, the base reads and writes, the port mutex.
//
// Requests run on the caller's thread with the port lock held (the client
// classes take it); real asyn runs them on the port's thread.  The driver
// cannot tell the difference.
#include "asynPortDriver.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "paramList.h"
#include "portRegistry.h"

using asynStandin::detail::ParamList;
using asynStandin::detail::PortEntry;

// Private state of one asynPortDriver, allocated by the constructor and deleted by the destructor.
// The vector of lists gets its size once, in the constructor, so a reference handed out by
// paramList() stays valid for the life of the driver.
class asynPortDriverState {
public:
    std::vector<ParamList> lists;  // one per address
    std::recursive_mutex mutex;    // the port mutex; recursive like epicsMutex
    // Not owned: the entry stays in the registry after this object is gone.
    PortEntry *entry = nullptr;    // the registry's entry for this port's name
    // Guards the destructor: a second driver under a taken name shares the first driver's entry
    // and must not mark that one as destroyed.
    bool ownsEntry = false;        // false when the name was registered before
    int interfaceMask = 0;
    int interruptMask = 0;
};

namespace {

const char *const driverName = "asynPortDriver";

// The stand-in checks the list number where real asyn indexes its list
// array without a check; it aborts so that a test shows the misuse.
ParamList &paramList(asynPortDriverState &state, const char *portName, int list,
                     const char *function)
{
    // With maxAddr 4 the lists are 0 to 3, so 4 and -1 both end here. Requests have passed
    // getAddress() first; a driver's own calls with a list argument have only this check.
    if (list < 0 || list >= static_cast<int>(state.lists.size())) {
        std::fprintf(stderr,
                     "asyn stand-in: %s:%s port %s: parameter list %d is outside 0 to %d; "
                     "real asyn indexes its lists without a check\n",
                     driverName, function, portName, list,
                     static_cast<int>(state.lists.size()) - 1);
        std::abort();
    }
    return state.lists[static_cast<std::size_t>(list)];
}

// Declared apart from its definition because GCC does not accept a trailing attribute on a
// definition. The attribute makes the compiler check each format against its arguments.
void setErrorMessage(asynUser *pasynUser, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Formats into the buffer that the asynUser brings with it. Text that does not fit is cut, and the
// result still ends in a NUL.
void setErrorMessage(asynUser *pasynUser, const char *format, ...)
{
    // A user without a buffer gets no message. The size is tested while it is still signed, since
    // a negative one would become huge in the cast to size_t below.
    if (pasynUser->errorMessage == nullptr || pasynUser->errorMessageSize <= 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(pasynUser->errorMessage, static_cast<std::size_t>(pasynUser->errorMessageSize),
                   format, args);
    va_end(args);
}

}  // namespace

// Builds the lists before registering, so the port has its parameter storage by the time the
// registry holds a pointer to it. A null name becomes "", and a maxAddr below 1 becomes 1, so list
// 0 exists in every driver and the overloads without a list argument can rely on it.
asynPortDriver::asynPortDriver(const char *portName, int maxAddr, int interfaceMask,
                               int interruptMask, int asynFlags, int autoConnect, int /*priority*/,
                               int /*stackSize*/)
    : portName(strdup(portName != nullptr ? portName : "")), maxAddr(maxAddr < 1 ? 1 : maxAddr),
      pasynUserSelf(nullptr), state_(new asynPortDriverState)
{
    // this-> is needed: the plain name is the constructor's argument, which may still be 0 or
    // negative, while the member has been raised to at least 1.
    state_->lists.resize(static_cast<std::size_t>(this->maxAddr));
    state_->interfaceMask = interfaceMask;
    state_->interruptMask = interruptMask;
    // The registry receives this while constructors of derived classes have yet to run.
    state_->entry = asynStandin::detail::registerPort(this->portName, this, asynFlags, autoConnect);
    state_->ownsEntry = state_->entry != nullptr;
    // A null entry means that the name is taken. Construction goes on regardless: the object keeps
    // its own lists and mutex but borrows the existing entry, whose driver pointer is left alone.
    if (!state_->ownsEntry) {
        std::fprintf(stderr, "asynManager:registerPort %s already registered\n", this->portName);
        std::fprintf(stderr, "%s:%s: ERROR: Can't register port %s\n", driverName, driverName,
                     this->portName);
        state_->entry = asynStandin::detail::findEntry(this->portName);
    }
    pasynUserSelf = asynStandin::detail::createUser();
    // The driver's own asynUser sits at address 0 and takes its trace mask from the entry, so with
    // a duplicate name it follows the mask of the port registered first.
    asynStandin::detail::connectUser(pasynUserSelf, state_->entry, 0);
}

// Takes a parameter table size and ignores it; the delegation means both constructors build the
// same object.
asynPortDriver::asynPortDriver(const char *portName, int maxAddr, int /*paramTableSize*/,
                               int interfaceMask, int interruptMask, int asynFlags, int autoConnect,
                               int priority, int stackSize)
    : asynPortDriver(portName, maxAddr, interfaceMask, interruptMask, asynFlags, autoConnect,
                     priority, stackSize)
{}

// Like asyn's, the destructor leaves the port registered.
asynPortDriver::~asynPortDriver()
{
    // The flag lives in the registry's entry, so it outlasts this object, and asynReport() reads
    // it before calling through the driver pointer. It has to be set before state_ is deleted,
    // because the entry is reached through state_.
    if (state_->ownsEntry) {
        state_->entry->driverDestroyed = true;
    }
    asynStandin::detail::freeUser(pasynUserSelf);
    delete state_;
    // The name came from strdup, so it goes back with free and not with delete.
    std::free(portName);
}

// Blocks until the mutex is free. A thread that already holds it, such as one inside a client's
// request, may lock again, but then owes one unlock() for each lock().
asynStatus asynPortDriver::lock()
{
    state_->mutex.lock();
    return asynSuccess;
}

// Must run on the thread that holds the lock. The mutex is released to others only when the
// outermost lock() has been matched.
asynStatus asynPortDriver::unlock()
{
    state_->mutex.unlock();
    return asynSuccess;
}

// Turns the address a user is connected to into a parameter list number. On a multi-device port
// with maxAddr 4, address 3 gives 3, -1 gives 0 and 4 fails with "max=3". On failure *address
// still holds the rejected number, so callers have to test the status before using it.
asynStatus asynPortDriver::getAddress(asynUser *pasynUser, int *address)
{
    const auto connection = asynStandin::detail::connection(pasynUser);
    // A port without ASYN_MULTIDEVICE, or a user with no port, gets address 0 whatever address was
    // asked for, and 0 is in range because maxAddr is at least 1.
    const bool multiDevice =
        connection.port != nullptr && (connection.port->flags & ASYN_MULTIDEVICE);
    *address = multiDevice ? connection.addr : 0;
    if (*address == -1) {
        *address = 0;  // the port itself
    }
    // This test turns a client's bad address into an error status; without it the same number
    // would reach paramList() and abort the process.
    if (*address < 0 || *address > maxAddr - 1) {
        asynPrint(pasynUser, ASYN_TRACE_ERROR, "%s:getAddress: %s invalid address=%d, max=%d\n",
                  driverName, portName, *address, maxAddr - 1);
        setErrorMessage(pasynUser, "%s:getAddress: invalid address=%d, max=%d", driverName,
                        *address, maxAddr - 1);
        return asynError;
    }
    return asynSuccess;
}

namespace {

// What a base read or write needs to know of its request.
struct Request {
    // The parameter index, taken from the user's reason, where drvUserCreate() put it.
    int function = 0;
    // Also the number of the parameter list that the request works on.
    int addr = 0;
    // Starts as an empty string so that the %s in the messages has something to print even before
    // the name is looked up.
    const char *paramName = "";
};

// Common start of the base reads and writes: it fetches the index, checks the address and looks up
// the name. When it fails, getAddress() has already filled in the error message, so callers return
// at once and do not overwrite it.
asynStatus beginRequest(asynPortDriver &driver, asynUser *pasynUser, Request &request)
{
    request.function = pasynUser->reason;
    const asynStatus status = driver.getAddress(pasynUser, &request.addr);
    if (status == asynSuccess) {
        // The status of the name lookup is dropped on purpose: the name serves only the messages,
        // and the get or set that follows decides whether the request succeeds.
        driver.getParamName(request.addr, request.function, &request.paramName);
    }
    return status;
}

}  // namespace

// Answers from the parameter library and touches no device: the value is the one last stored for
// this address.
asynStatus asynPortDriver::readInt32(asynUser *pasynUser, epicsInt32 *value)
{
    Request request;
    asynStatus status = beginRequest(*this, pasynUser, request);
    if (status != asynSuccess) {
        return status;
    }
    const int function = request.function;
    const int addr = request.addr;
    const char *paramName = request.paramName;
    status = getIntegerParam(addr, function, value);
    // *value is printed only on success; after a failed get it may hold nothing meaningful.
    if (status != asynSuccess) {
        setErrorMessage(pasynUser, "%s:readInt32: status=%d, function=%d, name=%s", driverName,
                        status, function, paramName);
    } else {
        asynPrint(pasynUser, ASYN_TRACEIO_DRIVER, "%s:readInt32: function=%d, name=%s, value=%d\n",
                  driverName, function, paramName, *value);
    }
    return status;
}

// Stores the value in the list of the user's address, then runs the callbacks of that same list,
// the order in which asyn drivers publish a change.
asynStatus asynPortDriver::writeInt32(asynUser *pasynUser, epicsInt32 value)
{
    Request request;
    asynStatus status = beginRequest(*this, pasynUser, request);
    if (status != asynSuccess) {
        return status;
    }
    const int function = request.function;
    const int addr = request.addr;
    const char *paramName = request.paramName;
    status = setIntegerParam(addr, function, value);
    // Callbacks run only after a successful set, and their status then becomes the result of the
    // write.
    if (status == asynSuccess) {
        status = callParamCallbacks(addr);
    }
    if (status != asynSuccess) {
        setErrorMessage(pasynUser, "%s:writeInt32: status=%d, function=%d, name=%s, value=%d",
                        driverName, status, function, paramName, value);
    } else {
        asynPrint(pasynUser, ASYN_TRACEIO_DRIVER, "%s:writeInt32: function=%d, name=%s, value=%d\n",
                  driverName, function, paramName, value);
    }
    return status;
}

// Works like readInt32(), with the mask handed on to the parameter list; no bits are selected at
// this level.
asynStatus asynPortDriver::readUInt32Digital(asynUser *pasynUser, epicsUInt32 *value,
                                             epicsUInt32 mask)
{
    Request request;
    asynStatus status = beginRequest(*this, pasynUser, request);
    if (status != asynSuccess) {
        return status;
    }
    const int function = request.function;
    const int addr = request.addr;
    const char *paramName = request.paramName;
    status = getUIntDigitalParam(addr, function, value, mask);
    if (status != asynSuccess) {
        setErrorMessage(pasynUser, "%s:readUInt32Digital: status=%d, function=%d, name=%s",
                        driverName, status, function, paramName);
    } else {
        asynPrint(pasynUser, ASYN_TRACEIO_DRIVER,
                  "%s:readUInt32Digital: function=%d, name=%s, value=0x%x, mask=0x%x\n", driverName,
                  function, paramName, *value, mask);
    }
    return status;
}

// Works like writeInt32(). Value and mask go to the list together, so this level never merges the
// new bits with the old ones itself.
asynStatus asynPortDriver::writeUInt32Digital(asynUser *pasynUser, epicsUInt32 value,
                                              epicsUInt32 mask)
{
    Request request;
    asynStatus status = beginRequest(*this, pasynUser, request);
    if (status != asynSuccess) {
        return status;
    }
    const int function = request.function;
    const int addr = request.addr;
    const char *paramName = request.paramName;
    status = setUIntDigitalParam(addr, function, value, mask);
    if (status == asynSuccess) {
        status = callParamCallbacks(addr);
    }
    if (status != asynSuccess) {
        setErrorMessage(pasynUser,
                        "%s:writeUInt32Digital: status=%d, function=%d, name=%s, value=0x%x",
                        driverName, status, function, paramName, value);
    } else {
        asynPrint(pasynUser, ASYN_TRACEIO_DRIVER,
                  "%s:writeUInt32Digital: function=%d, name=%s, value=0x%x, mask=0x%x\n",
                  driverName, function, paramName, value, mask);
    }
    return status;
}

// The same path as readInt32(), for a double parameter.
asynStatus asynPortDriver::readFloat64(asynUser *pasynUser, epicsFloat64 *value)
{
    Request request;
    asynStatus status = beginRequest(*this, pasynUser, request);
    if (status != asynSuccess) {
        return status;
    }
    const int function = request.function;
    const int addr = request.addr;
    const char *paramName = request.paramName;
    status = getDoubleParam(addr, function, value);
    if (status != asynSuccess) {
        setErrorMessage(pasynUser, "%s:readFloat64: status=%d, function=%d, name=%s", driverName,
                        status, function, paramName);
    } else {
        asynPrint(pasynUser, ASYN_TRACEIO_DRIVER,
                  "%s:readFloat64: function=%d, name=%s, value=%f\n", driverName, function,
                  paramName, *value);
    }
    return status;
}

// The same path as writeInt32(): set, then callbacks for the address, then one message or trace
// line.
asynStatus asynPortDriver::writeFloat64(asynUser *pasynUser, epicsFloat64 value)
{
    Request request;
    asynStatus status = beginRequest(*this, pasynUser, request);
    if (status != asynSuccess) {
        return status;
    }
    const int function = request.function;
    const int addr = request.addr;
    const char *paramName = request.paramName;
    status = setDoubleParam(addr, function, value);
    if (status == asynSuccess) {
        status = callParamCallbacks(addr);
    }
    if (status != asynSuccess) {
        setErrorMessage(pasynUser, "%s:writeFloat64: status=%d, function=%d, name=%s, value=%f",
                        driverName, status, function, paramName, value);
    } else {
        asynPrint(pasynUser, ASYN_TRACEIO_DRIVER,
                  "%s:writeFloat64: function=%d, name=%s, value=%f\n", driverName, function,
                  paramName, value);
    }
    return status;
}

// As asyn's: *nActual comes from the caller's buffer whatever the status,
// so after a failed read it counts what the buffer held before.
asynStatus asynPortDriver::readOctet(asynUser *pasynUser, char *value, size_t maxChars,
                                     size_t *nActual, int *eomReason)
{
    Request request;
    asynStatus status = beginRequest(*this, pasynUser, request);
    // A bad address returns before *nActual and *eomReason are written, so both keep what the
    // caller put there.
    if (status != asynSuccess) {
        return status;
    }
    const int function = request.function;
    const int addr = request.addr;
    const char *paramName = request.paramName;
    // The library takes the buffer size as an int, hence the cast; maxChars has to fit in one.
    status = getStringParam(addr, function, static_cast<int>(maxChars), value);
    if (status != asynSuccess) {
        setErrorMessage(pasynUser, "%s:readOctet: status=%d, function=%d, name=%s", driverName,
                        status, function, paramName);
    } else {
        asynPrint(pasynUser, ASYN_TRACEIO_DRIVER, "%s:readOctet: function=%d, name=%s, value=%s\n",
                  driverName, function, paramName, value);
    }
    // eomReason may be null, but nActual may not. The count below includes the closing NUL: "abc"
    // gives 4. Callers that want the bare text have to cut it there, as the octet device support
    // does.
    if (eomReason != nullptr) {
        *eomReason = ASYN_EOM_END;
    }
    *nActual = std::strlen(value) + 1;
    return status;
}

// As asyn's: the value is taken as a C string; maxChars only sets *nActual.
asynStatus asynPortDriver::writeOctet(asynUser *pasynUser, const char *value, size_t maxChars,
                                      size_t *nActual)
{
    Request request;
    asynStatus status = beginRequest(*this, pasynUser, request);
    // On a bad address *nActual is left as the caller set it; past this point it is set to
    // maxChars even if storing the string fails.
    if (status != asynSuccess) {
        return status;
    }
    const int function = request.function;
    const int addr = request.addr;
    const char *paramName = request.paramName;
    // No length is passed on, so value must end in a NUL, and text after an embedded NUL is not
    // stored.
    status = setStringParam(addr, function, value);
    if (status == asynSuccess) {
        status = callParamCallbacks(addr);
    }
    if (status != asynSuccess) {
        setErrorMessage(pasynUser, "%s:writeOctet: status=%d, function=%d, name=%s, value=%s",
                        driverName, status, function, paramName, value);
    } else {
        asynPrint(pasynUser, ASYN_TRACEIO_DRIVER, "%s:writeOctet: function=%d, name=%s, value=%s\n",
                  driverName, function, paramName, value);
    }
    *nActual = maxChars;
    return status;
}

// Resolves a parameter name to its index and keeps it in the user's reason, which later requests
// read as their function. It therefore has to succeed before the user's first read or write. The
// user must already be connected, since the search covers only the list of its address.
asynStatus asynPortDriver::drvUserCreate(asynUser *pasynUser, const char *drvInfo,
                                         const char ** /*pptypeName*/, size_t *psize)
{
    int addr = 0;
    asynStatus status = getAddress(pasynUser, &addr);
    if (status != asynSuccess) {
        return status;
    }
    int index = 0;
    // A null drvInfo is searched for as an empty name and goes through the ordinary failure path.
    status = findParam(addr, drvInfo != nullptr ? drvInfo : "", &index);
    if (status != asynSuccess) {
        asynPrint(pasynUser, ASYN_TRACE_ERROR,
                  "%s:drvUserCreate: addr=%d, cannot find parameter %s\n", driverName, addr,
                  drvInfo != nullptr ? drvInfo : "(null)");
        setErrorMessage(pasynUser, "%s:drvUserCreate: addr=%d, cannot find parameter %s",
                        driverName, addr, drvInfo != nullptr ? drvInfo : "(null)");
        return status;
    }
    // Reached only on success, so a failed lookup leaves an earlier reason in place.
    pasynUser->reason = index;
    if (psize != nullptr) {
        *psize = sizeof(int);
    }
    return asynSuccess;
}

// Called by asynReport(). Level 0 or below prints the port name alone; from 1 up, the contents of
// each address's list follow.
void asynPortDriver::report(FILE *fp, int details)
{
    std::fprintf(fp, "Port: %s\n", portName);
    if (details < 1) {
        return;
    }
    for (std::size_t list = 0; list < state_->lists.size(); ++list) {
        std::fprintf(fp, "Parameter list %zu\n", list);
        state_->lists[list].report(fp);
    }
}

// Creates the parameter in the list of every address but hands back only the index and status of
// list 0. Using that index at other addresses relies on all lists having been filled in the same
// order; parameters added to single lists with the other overload can break this.
asynStatus asynPortDriver::createParam(const char *name, asynParamType type, int *index)
{
    asynStatus first = asynSuccess;
    for (int list = 0; list < maxAddr; ++list) {
        int created = 0;
        // The loop goes on after a failure, and the status of lists other than 0 is dropped.
        const asynStatus status = createParam(list, name, type, &created);
        if (list == 0) {
            first = status;
            *index = created;
        }
    }
    return first;
}

// Creates the parameter in one list only, so the index is meaningful for that address. The
// function name passed here appears in the message if the list number is out of range.
asynStatus asynPortDriver::createParam(int list, const char *name, asynParamType type, int *index)
{
    return paramList(*state_, portName, list, "createParam").create(name, type, index);
}

// As in the pairs below, the overload without a list argument means list 0, which is the whole
// port when there is one address.
asynStatus asynPortDriver::findParam(const char *name, int *index)
{
    return findParam(0, name, index);
}

asynStatus asynPortDriver::findParam(int list, const char *name, int *index)
{
    return paramList(*state_, portName, list, "findParam").find(name, index);
}

asynStatus asynPortDriver::getParamName(int index, const char **name)
{
    return getParamName(0, index, name);
}

// beginRequest() uses this overload to name the parameter in its messages.
asynStatus asynPortDriver::getParamName(int list, int index, const char **name)
{
    return paramList(*state_, portName, list, "getParamName").name(index, name);
}

asynStatus asynPortDriver::getParamType(int index, asynParamType *type)
{
    return getParamType(0, index, type);
}

asynStatus asynPortDriver::getParamType(int list, int index, asynParamType *type)
{
    return paramList(*state_, portName, list, "getParamType").type(index, type);
}

asynStatus asynPortDriver::setIntegerParam(int index, int value)
{
    return setIntegerParam(0, index, value);
}

// Only stores the value; a driver calls callParamCallbacks() for the same list once its updates
// are complete.
asynStatus asynPortDriver::setIntegerParam(int list, int index, int value)
{
    return paramList(*state_, portName, list, "setIntegerParam").setInteger(index, value);
}

asynStatus asynPortDriver::setUIntDigitalParam(int index, epicsUInt32 value, epicsUInt32 valueMask)
{
    return setUIntDigitalParam(0, index, value, valueMask);
}

// valueMask accompanies the value so that the list can tell which bits the caller means to set.
asynStatus asynPortDriver::setUIntDigitalParam(int list, int index, epicsUInt32 value,
                                               epicsUInt32 valueMask)
{
    return paramList(*state_, portName, list, "setUIntDigitalParam")
        .setUInt32(index, value, valueMask);
}

asynStatus asynPortDriver::setDoubleParam(int index, double value)
{
    return setDoubleParam(0, index, value);
}

asynStatus asynPortDriver::setDoubleParam(int list, int index, double value)
{
    return paramList(*state_, portName, list, "setDoubleParam").setDouble(index, value);
}

asynStatus asynPortDriver::setStringParam(int index, const char *value)
{
    return setStringParam(0, index, value);
}

// value is a C string and carries no length of its own.
asynStatus asynPortDriver::setStringParam(int list, int index, const char *value)
{
    return paramList(*state_, portName, list, "setStringParam").setString(index, value);
}

asynStatus asynPortDriver::getIntegerParam(int index, epicsInt32 *value)
{
    return getIntegerParam(0, index, value);
}

asynStatus asynPortDriver::getIntegerParam(int list, int index, epicsInt32 *value)
{
    return paramList(*state_, portName, list, "getIntegerParam").getInteger(index, value);
}

asynStatus asynPortDriver::getUIntDigitalParam(int index, epicsUInt32 *value, epicsUInt32 mask)
{
    return getUIntDigitalParam(0, index, value, mask);
}

asynStatus asynPortDriver::getUIntDigitalParam(int list, int index, epicsUInt32 *value,
                                               epicsUInt32 mask)
{
    return paramList(*state_, portName, list, "getUIntDigitalParam").getUInt32(index, value, mask);
}

asynStatus asynPortDriver::getDoubleParam(int index, double *value)
{
    return getDoubleParam(0, index, value);
}

asynStatus asynPortDriver::getDoubleParam(int list, int index, double *value)
{
    return paramList(*state_, portName, list, "getDoubleParam").getDouble(index, value);
}

asynStatus asynPortDriver::getStringParam(int index, int maxChars, char *value)
{
    return getStringParam(0, index, maxChars, value);
}

// maxChars is the size of the caller's buffer, as in readOctet().
asynStatus asynPortDriver::getStringParam(int list, int index, int maxChars, char *value)
{
    return paramList(*state_, portName, list, "getStringParam").getString(index, maxChars, value);
}

// No interrupt clients exist in the stand-in, so there is no one to call.
asynStatus asynPortDriver::callParamCallbacks()
{
    // Covers list 0 only; values set at another address need the overload with a list number.
    return callParamCallbacks(0);
}

asynStatus asynPortDriver::callParamCallbacks(int list)
{
    // The returned reference is discarded: the call is made for its range check, so a driver that
    // passes a wrong list number aborts here too.
    paramList(*state_, portName, list, "callParamCallbacks");
    return asynSuccess;
}
