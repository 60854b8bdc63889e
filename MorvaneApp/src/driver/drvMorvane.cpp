// drvMorvane.cpp - the asyn port driver of one SYx527 crate: construction,
// the link's view for asyn, and the dispatch of asyn's reads and writes to
// the model objects (the configuration is portConfiguration.cpp, the
// registration walk parameterRegistration.cpp, poll mode's parameters
// polledParameters.cpp).
#include "drvMorvane.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "crateSession.h"
#include "reportLines.h"
#include "requestTrace.h"
#include "wrapperRelease.h"

namespace {

// Settings of the asyn port.
constexpr int maxAddresses = 3;
constexpr int interfaceMask = asynDrvUserMask | asynInt32Mask | asynUInt32DigitalMask |
                              asynFloat64Mask | asynOctetMask | asynInt16ArrayMask |
                              asynInt32ArrayMask | asynFloat64ArrayMask;
constexpr int interruptMask = asynInt32Mask | asynUInt32DigitalMask | asynFloat64Mask |
                              asynOctetMask | asynInt16ArrayMask | asynInt32ArrayMask;
constexpr int asynFlags = ASYN_MULTIDEVICE | ASYN_CANBLOCK;
constexpr int autoConnect = 1;
constexpr int priority = 0;
constexpr int stackSize = 0;
static_assert(interfaceMask == 0xB7A && interruptMask == 0x378 && asynFlags == 3,
              "asyn port settings");

// Longest text the base class may place for an octet read it serves.
constexpr size_t maxBaseOctetRead = 65536;

// Status shown in the error line of a write that the crate refused.
constexpr int refusedWriteStatus = -1;

// A written value is kept whole: asyn leaves the bits outside a mask undefined.
constexpr epicsUInt32 allBits = 0xFFFFFFFF;

// The crate's value of a float parameter is a 32-bit float: a value that is
// not finite or beyond its range is never sent.
void checkCrateFloat(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
        throw std::runtime_error("value not sent: not a finite 32-bit float");
    }
}

// A whole-board value must suit every channel of the board; the values of
// the other items are the crate's to refuse.
template <typename T> void checkBoardValue(const T &, double) {}
void checkBoardValue(const IBoardCommandNumeric &command, double value)
{
    command.checkValue(value);
}

// Calls action on the object that map holds under function; false if none.
template <typename M, typename A> bool callObject(const M &map, int function, A &&action)
{
    const auto entry = map.find(function);
    if (entry == map.end()) {
        return false;
    }
    action(*entry->second);
    return true;
}

}  // namespace

std::string Morvane::epicsPrefix;
const std::string Morvane::crateInfoFilePath = "/tmp/";

Morvane::Morvane(const std::string &portName, int systemType, const std::string &ipAddr,
                 const std::string &userName, const std::string &password)
    : asynPortDriver(portName.c_str(), maxAddresses, interfaceMask, interruptMask, asynFlags,
                     autoConnect, priority, stackSize),
      driverName_("Morvane"), portName_(portName)
{
    try {
        configure(systemType, ipAddr, userName, password);
    } catch (const std::exception &e) {
        // asyn keeps the port and this object: leave nothing a request could
        // reach but the base class.
        systemPropertyIntegerList.clear();
        systemPropertyStringList.clear();
        systemPropertyFloatList.clear();
        boardParameterNumericList.clear();
        boardParameterOnOffList.clear();
        boardParameterChStatusList.clear();
        boardParameterBdStatusList.clear();
        channelParameterNumericList.clear();
        channelParameterOnOffList.clear();
        channelParameterChStatusList.clear();
        channelParameterBinaryList.clear();
        boardCommandOnOffList.clear();
        boardCommandNumericList.clear();
        names_.reset();
        crateCommandList.clear();
        link_.reset();
        crate.reset();
        configurationError_ = e.what();
    }
}

Morvane::~Morvane() = default;

// asyn calls this to connect the port or an address (at once after a loss,
// then every 20 s): it only tells the link watch's state and never logs in.
// The link is the port's: an address always connects, so that none is left
// disconnected (for asyn's next try, 20 s on) when the link is back.
asynStatus Morvane::connect(asynUser *pasynUser)
{
    int address = -1;
    pasynManager->getAddr(pasynUser, &address);
    if (address < 0 && link_ && !link_->connectable()) {
        epicsSnprintf(pasynUser->errorMessage, pasynUser->errorMessageSize,
                      "the link to the crate is down");
        return asynError;
    }
    return asynPortDriver::connect(pasynUser);
}

void Morvane::report(FILE *fp, int details)
{
    if (details < 1) {
        asynPortDriver::report(fp, details);
        return;
    }
    const std::string release =
        "  " + wrapperReleaseReport(loadedWrapperRelease(), builtSerialNumberBytes()) + "\n" +
        crateCommandsReport();
    printWithLinesAfterFirst(fp, release,
                             [this, details](FILE *out) { asynPortDriver::report(out, details); });
    // The polled values, which asyn's parameter library does not hold.
    if (poller_ != nullptr) {
        lock();
        if (events_ != nullptr) {
            events_->report(fp);
        }
        poller_->values().report(fp, *this);
        unlock();
    }
}

asynStatus Morvane::createParam(const char *name, asynParamType type, int *index)
{
    const asynStatus status = asynPortDriver::createParam(name, type, index);
    if (status == asynSuccess) {
        parameterIndex_.add(name, *index);
    }
    return status;
}

asynStatus Morvane::findParam(int list, const char *name, int *index)
{
    if (list < 0 || list >= maxAddr) {
        *index = -1;
        return asynParamBadIndex;
    }
    const std::optional<int> found = parameterIndex_.find(name);
    *index = found.value_or(-1);
    return found ? asynSuccess : asynParamNotFound;
}

bool Morvane::linkUp() const
{
    return !link_ || link_->up();
}

void Morvane::logOut()
{
    if (link_) {
        link_->logOut();
    }
}

int Morvane::reconnects() const
{
    return link_ ? link_->reconnects() : 0;
}

const std::string &Morvane::getConfigurationError() const
{
    return configurationError_;
}

bool Morvane::isBoardCommand(int function) const
{
    return boardCommandOnOffList.count(function) != 0 ||
           boardCommandNumericList.count(function) != 0;
}

bool Morvane::isChannelName(int function) const
{
    return names_ != nullptr && names_->holds(function);
}

void Morvane::forgetStartupValue(int function)
{
    if (isBoardCommand(function)) {
        startupValues_->clear();
    } else {
        startupValues_->forget(function);
    }
}

// The parameter's name comes from the request's address list; a request
// outside the port's addresses or parameters gets an empty name.
Morvane::Request Morvane::describe(asynUser *pasynUser, const std::string &method)
{
    Request request{pasynUser, pasynUser->reason, "", method.c_str()};
    int address = 0;
    if (getAddress(pasynUser, &address) == asynSuccess) {
        const char *name = nullptr;
        if (getParamName(address, request.function, &name) == asynSuccess && name != nullptr) {
            request.paramName = name;
        }
    }
    return request;
}

template <typename Call> Morvane::Outcome Morvane::serve(const Request &request, Call &&call)
{
    if (link_ && link_->refusing()) {
        link_->noteRefused();
        epicsSnprintf(request.pasynUser->errorMessage, request.pasynUser->errorMessageSize,
                      "the link to the crate is down");
        TRACE_REQUEST(request, ASYN_TRACE_FLOW, "%s\n",
                      "not sent: the link to the crate is down or was down when this was asked");
        return Outcome::refused;
    }
    try {
        const bool served = call();
        if (served && link_) {
            link_->noteTraffic();
        }
        if (served) {
            recoverBoardCommands();
        }
        return served ? Outcome::served : Outcome::noObject;
    } catch (const WrapperError &e) {
        TRACE_REQUEST(request, ASYN_TRACE_ERROR, "exception caught '%s'\n", e.what());
        if (link_) {
            link_->noteFailure(e.result(), e.what());
        }
        return Outcome::failed;
    } catch (const std::runtime_error &e) {
        TRACE_REQUEST(request, ASYN_TRACE_ERROR, "exception caught '%s'\n", e.what());
        return Outcome::failed;
    }
}

template <typename Call, typename Keep>
Morvane::Outcome Morvane::serveWrite(const Request &request, Call &&call, Keep &&keep)
{
    const int function = request.function;
    const bool polled = keptWrites_.count(function) != 0;
    if (polled) {
        poller_->noteWrite(function);
    }
    const Outcome outcome = serve(request, call);
    if (!polled && !isBoardCommand(function)) {
        return outcome;
    }
    if (outcome == Outcome::served) {
        keep();
        if (PolledValues *polledItem = polledValues(0, function)) {
            polledItem->setStatus(function, asynSuccess);
            polledItem->deliver(*this);
        } else {
            setParamStatus(function, asynSuccess);
            callParamCallbacks();
        }
    } else if (outcome == Outcome::refused && isBoardCommand(function)) {
        boardCommandsToRecover_ = true;
    }
    return outcome;
}

// A polled item's value goes to the poller's table, any other to asyn's.
void Morvane::keepInt32(int index, epicsInt32 value)
{
    if (PolledValues *polled = polledValues(0, index)) {
        polled->setInt32(index, value);
    } else {
        setIntegerParam(index, value);
    }
}

void Morvane::keepUInt32Digital(int index, epicsUInt32 value)
{
    if (PolledValues *polled = polledValues(0, index)) {
        polled->setUInt32(index, value, allBits, 0);
    } else {
        setUIntDigitalParam(index, value, allBits);
    }
}

void Morvane::keepFloat64(int index, double value)
{
    if (PolledValues *polled = polledValues(0, index)) {
        polled->setFloat64(index, value);
    } else {
        setDoubleParam(index, value);
    }
}

void Morvane::keepOctet(int index, const std::string &value)
{
    if (PolledValues *polled = polledValues(0, index)) {
        polled->setOctet(index, value);
    } else {
        setStringParam(index, value);
    }
}

void Morvane::recoverBoardCommands()
{
    if (!boardCommandsToRecover_) {
        return;
    }
    boardCommandsToRecover_ = false;
    for (const auto &entry : boardCommandNumericList) {
        double value = 0;
        if (getDoubleParam(entry.first, &value) == asynParamUndefined) {
            setDoubleParam(entry.first, 0.0);
        }
        markChanged(entry.first);
    }
    for (const auto &entry : boardCommandOnOffList) {
        epicsUInt32 bits = 0;
        if (getUIntDigitalParam(entry.first, &bits, allBits) == asynParamUndefined) {
            setUIntDigitalParam(entry.first, 0, allBits);
        }
        markChanged(entry.first);
    }
    callParamCallbacks();
}

// A status set to error and back marks the item changed, a success again.
void Morvane::markChanged(int index)
{
    setParamStatus(index, asynError);
    setParamStatus(index, asynSuccess);
}

// The maps of each asyn interface, in the order they are searched.
template <typename A> bool Morvane::callInt32Object(int function, A &&action) const
{
    return callObject(systemPropertyIntegerList, function, action) ||
           callObject(channelParameterBinaryList, function, action);
}

template <typename A> bool Morvane::callUInt32DigitalObject(int function, A &&action) const
{
    return callObject(boardParameterOnOffList, function, action) ||
           callObject(boardParameterChStatusList, function, action) ||
           callObject(boardParameterBdStatusList, function, action) ||
           callObject(channelParameterOnOffList, function, action) ||
           callObject(channelParameterChStatusList, function, action) ||
           callObject(boardCommandOnOffList, function, action) ||
           callObject(crateCommandList, function, action);
}

template <typename A> bool Morvane::callFloat64Object(int function, A &&action) const
{
    return callObject(channelParameterNumericList, function, action) ||
           callObject(boardParameterNumericList, function, action) ||
           callObject(systemPropertyFloatList, function, action) ||
           callObject(boardCommandNumericList, function, action);
}

// A write no object serves goes to the base class; one the crate refused
// fails without it, so that nothing the crate refused is stored.
int Morvane::failureTrace(Outcome outcome)
{
    return outcome == Outcome::refused ? ASYN_TRACE_FLOW : ASYN_TRACE_ERROR;
}

template <typename Base> int Morvane::writeStatus(int function, Outcome outcome, Base &&base) const
{
    if (outcome == Outcome::noObject) {
        return healthParameters_.count(function) != 0 ? refusedWriteStatus : base();
    }
    return outcome == Outcome::served ? asynSuccess : refusedWriteStatus;
}

asynStatus Morvane::readInt32(asynUser *pasynUser, epicsInt32 *value)
{
    static const std::string functionName("readInt32");
    const Request request = describe(pasynUser, functionName);
    const auto read = [value](const auto &object) { *value = object.getVal(); };
    const Outcome outcome =
        servedFromLibrary(request.function) ? Outcome::noObject
        : startupValues_->takeInto<int32_t>(request.function, value)
            ? Outcome::served
            : serve(request, [&] { return callInt32Object(request.function, read); });
    const int status = outcome == Outcome::served    ? asynSuccess
                       : outcome == Outcome::refused ? asynError
                                                     : asynPortDriver::readInt32(pasynUser, value);
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome), "Error while reading, status '%d'\n", status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "read '%d'\n", *value);
    return asynSuccess;
}

asynStatus Morvane::writeInt32(asynUser *pasynUser, epicsInt32 value)
{
    static const std::string functionName("writeInt32");
    const Request request = describe(pasynUser, functionName);
    if (refusesWrite(request)) {
        return asynError;
    }
    forgetStartupValue(request.function);
    const auto write = [value](const auto &object) { object.setVal(value); };
    const Outcome outcome = serveWrite(
        request, [&] { return callInt32Object(request.function, write); },
        [&] { keepInt32(request.function, value); });
    const int status = writeStatus(request.function, outcome,
                                   [&] { return asynPortDriver::writeInt32(pasynUser, value); });
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome), "Error while writting '%d', status '%d'\n",
                      value, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "set to '%d'\n", value);
    return asynSuccess;
}

asynStatus Morvane::readUInt32Digital(asynUser *pasynUser, epicsUInt32 *value, epicsUInt32 mask)
{
    static const std::string functionName("readUInt32Digital");
    const Request request = describe(pasynUser, functionName);
    const auto read = [value, mask](const auto &object) { *value = object.getVal() & mask; };
    const Outcome outcome =
        servedFromLibrary(request.function) ? Outcome::noObject
        : startupValues_->takeInto<uint32_t>(request.function, value)
            ? Outcome::served
            : serve(request, [&] { return callUInt32DigitalObject(request.function, read); });
    if (outcome == Outcome::served) {
        *value &= mask;
    }
    const int status = outcome == Outcome::served ? asynSuccess
                       : outcome == Outcome::refused
                           ? asynError
                           : asynPortDriver::readUInt32Digital(pasynUser, value, mask);
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome),
                      "Error while reading, mask '%d', status '%d'\n", mask, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "read '%d', mask '%d'\n", *value, mask);
    return asynSuccess;
}

asynStatus Morvane::writeUInt32Digital(asynUser *pasynUser, epicsUInt32 value, epicsUInt32 mask)
{
    static const std::string functionName("writeUInt32Digital");
    const Request request = describe(pasynUser, functionName);
    if (refusesWrite(request)) {
        return asynError;
    }
    forgetStartupValue(request.function);
    // The whole value goes to the crate; the mask only shows in the trace.
    const auto write = [value](const auto &object) { object.setVal(value); };
    const Outcome outcome = serveWrite(
        request, [&] { return callUInt32DigitalObject(request.function, write); },
        [&] { keepUInt32Digital(request.function, value); });
    finishCrateCommand(request, value, outcome);
    const int status = writeStatus(request.function, outcome, [&] {
        return asynPortDriver::writeUInt32Digital(pasynUser, value, mask);
    });
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome),
                      "Error while writting '%d', mask '%d', status '%d'\n", value, mask, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "set to '%d', mask '%d'\n", value, mask);
    return asynSuccess;
}

asynStatus Morvane::readFloat64(asynUser *pasynUser, epicsFloat64 *value)
{
    static const std::string functionName("readFloat64");
    const Request request = describe(pasynUser, functionName);
    const auto read = [value](const auto &object) { *value = object.getVal(); };
    const Outcome outcome =
        servedFromLibrary(request.function) ? Outcome::noObject
        : startupValues_->takeInto<float>(request.function, value)
            ? Outcome::served
            : serve(request, [&] { return callFloat64Object(request.function, read); });
    const int status = outcome == Outcome::served ? asynSuccess
                       : outcome == Outcome::refused
                           ? asynError
                           : asynPortDriver::readFloat64(pasynUser, value);
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome), "Error while reading, status '%d'\n", status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "read '%f'\n", *value);
    return asynSuccess;
}

asynStatus Morvane::writeFloat64(asynUser *pasynUser, epicsFloat64 value)
{
    static const std::string functionName("writeFloat64");
    const Request request = describe(pasynUser, functionName);
    if (refusesWrite(request)) {
        return asynError;
    }
    forgetStartupValue(request.function);
    // The crate takes 32-bit floats: the nearest one goes out.
    const auto write = [value](const auto &object) {
        checkBoardValue(object, value);
        checkCrateFloat(value);
        object.setVal(static_cast<float>(value));
    };
    const Outcome outcome = serveWrite(
        request, [&] { return callFloat64Object(request.function, write); },
        [&] { keepFloat64(request.function, static_cast<float>(value)); });
    const int status = writeStatus(request.function, outcome,
                                   [&] { return asynPortDriver::writeFloat64(pasynUser, value); });
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome), "Error while writting '%f', status '%d'\n",
                      value, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "set to '%f'\n", value);
    return asynSuccess;
}

asynStatus Morvane::readOctet(asynUser *pasynUser, char *value, size_t maxChars, size_t *nActual,
                              int *eomReason)
{
    static const std::string functionName("readOctet");
    const Request request = describe(pasynUser, functionName);
    std::string text;
    const auto read = [&text](const auto &object) { text = object.getVal(); };
    const Outcome outcome =
        servedFromLibrary(request.function) || isChannelName(request.function)
            ? Outcome::noObject
            : serve(request,
                    [&] { return callObject(systemPropertyStringList, request.function, read); });
    int status = asynSuccess;
    std::string placed;
    if (outcome == Outcome::served) {
        // As much of the text as fits with its NUL; the NUL is counted.
        if (maxChars > 0) {
            placed = std::move(text);
            placed.resize(std::min(placed.size(), maxChars - 1));
            std::memcpy(value, placed.c_str(), placed.size() + 1);
            *nActual = placed.size() + 1;
        } else {
            *nActual = 0;
        }
    } else if (outcome == Outcome::refused) {
        status = asynError;
    } else {
        // The base class takes the buffer for a C string also when it puts
        // nothing there: it fills a zeroed copy, and only what it placed
        // reaches the caller's buffer.  The copy is bounded, so that a
        // client claiming a huge buffer costs no huge allocation.
        const size_t scratchSize = std::min(maxChars, maxBaseOctetRead);
        std::string scratch(scratchSize, '\0');
        status = asynPortDriver::readOctet(pasynUser, &scratch[0], scratchSize, nActual, eomReason);
        if (status == asynSuccess && scratchSize > 0) {
            placed.assign(scratch.c_str(), strnlen(scratch.c_str(), scratchSize));
            std::memcpy(value, scratch.c_str(), std::min(placed.size() + 1, scratchSize));
        }
        // The base class counts the NUL also where the buffer has no room.
        if (status == asynSuccess) {
            *nActual = std::min(*nActual, scratchSize);
        }
        // A channel's name not read, or not read again since the crate
        // refused it, is no answer.
        if (status == asynSuccess && isChannelName(request.function) &&
            !names_->current(request.function)) {
            status = asynError;
        }
    }
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome),
                      "Error while reading, maxChars '%zu', status '%d'\n", maxChars, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "read '%s', maxChars '%zu', nActual '%zu'\n",
                  placed.c_str(), maxChars, *nActual);
    return asynSuccess;
}

asynStatus Morvane::writeOctet(asynUser *pasynUser, const char *value, size_t maxChars,
                               size_t *nActual)
{
    static const std::string functionName("writeOctet");
    const Request request = describe(pasynUser, functionName);
    if (refusesWrite(request)) {
        return asynError;
    }
    // The caller's characters up to maxChars or a NUL, whichever comes first;
    // no buffer at all is no character.
    const std::string text =
        value != nullptr ? std::string(value, strnlen(value, maxChars)) : std::string();
    const auto write = [&text](const auto &object) { object.setVal(text); };
    const Outcome outcome = serveWrite(
        request,
        [&] {
            return callObject(systemPropertyStringList, request.function, write) ||
                   (names_ != nullptr && names_->write(request.function, text));
        },
        [&] { keepOctet(request.function, text); });
    // The base class reads a C string: it gets the text, which ends.
    const int status = writeStatus(request.function, outcome, [&] {
        return asynPortDriver::writeOctet(pasynUser, text.c_str(), maxChars, nActual);
    });
    if (outcome == Outcome::served) {
        *nActual = text.size();
    }
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome),
                      "Error while writting '%s', maxChars '%zu', status '%d'\n", text.c_str(),
                      maxChars, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "set to '%s', maxChars '%zu', nActual '%zu'\n",
                  text.c_str(), maxChars, *nActual);
    return asynSuccess;
}
