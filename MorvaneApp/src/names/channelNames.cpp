// channelNames.cpp - the names of a port's channels: their parameters and
// records, the reads every 10 s, the writes.
#include "channelNames.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

// The record loader only; the record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccessDefs.h>

#include "board.h"
#include "channelNameCalls.h"
#include "channelNameRules.h"
#include "console.h"
#include "crateSession.h"
#include "driverClock.h"
#include "iocRunRegistry.h"
#include "naming.h"
#include "portLock.h"
#include "recordTemplates.h"

namespace {

// A parameter's status set to the other one and back: asyn then calls it
// back at the next callParamCallbacks.
void markChanged(asynPortDriver &port, int index)
{
    asynStatus status = asynSuccess;
    (void)port.getParamStatus(index, &status);
    (void)port.setParamStatus(index, status == asynSuccess ? asynError : asynSuccess);
    (void)port.setParamStatus(index, status);
}

}  // namespace

ChannelNames::ChannelNames(asynPortDriver &port, std::string driverName, std::string portName,
                           const ICrate &crate, PortLink *link)
    : port_(port), driverName_(std::move(driverName)), portName_(std::move(portName)),
      handle_(crate.getHandle()), link_(link)
{
    for (const Board &board : crate.getBoards()) {
        BoardNames names;
        names.slot = board->getSlot();
        for (size_t channel = 0; channel < board->getNumChannels(); ++channel) {
            int index = -1;
            (void)port_.createParam(channelNameParam(names.slot, channel).c_str(), asynParamOctet,
                                    &index);
            (void)port_.setStringParam(index, "");
            (void)port_.setParamStatus(index, asynError);
            names.channels.push_back(static_cast<uint16_t>(channel));
            names.indices.push_back(index);
            places_[index] = {names.slot, channel};
        }
        if (!names.channels.empty()) {
            boards_.push_back(std::move(names));
        }
    }
    traceUser_ = pasynManager->createAsynUser(nullptr, nullptr);
    if (pasynManager->connectDevice(traceUser_, portName_.c_str(), 0) != asynSuccess) {
        pasynManager->freeAsynUser(traceUser_);
        traceUser_ = nullptr;
    }
}

ChannelNames::~ChannelNames()
{
    stop();
    if (traceUser_ != nullptr) {
        pasynManager->disconnect(traceUser_);
        pasynManager->freeAsynUser(traceUser_);
    }
}

void ChannelNames::loadRecords(const std::string &prefix, bool withOutputs) const
{
    for (const auto &[index, place] : places_) {
        const auto [slot, channel] = place;
        const std::string record = channelNameRecord(slot, channel);
        const std::string base =
            "P=" + prefix + ",PORT=" + portName_ + ",PARAM=" + channelNameParam(slot, channel) +
            ",DESC='Slot " + std::to_string(slot) + ", Ch " + std::to_string(channel) + ", name'";
        (void)dbLoadRecords(templateFile("stringin").c_str(),
                            (base + ",R=" + record + ":Rd,SCAN=I/O Intr").c_str());
        if (withOutputs) {
            (void)dbLoadRecords(templateFile("stringout").c_str(),
                                (base + ",R=" + record + ":St,READBACK=1").c_str());
        }
    }
}

bool ChannelNames::holds(int index) const
{
    return places_.count(index) != 0;
}

bool ChannelNames::current(int index) const
{
    asynStatus status = asynError;
    return port_.getParamStatus(index, &status) == asynSuccess && status == asynSuccess;
}

std::vector<int> ChannelNames::parameters() const
{
    std::vector<int> indices;
    for (const auto &entry : places_) {
        indices.push_back(entry.first);
    }
    return indices;
}

bool ChannelNames::write(int index, const std::string &name)
{
    const auto place = places_.find(index);
    if (place == places_.end()) {
        return false;
    }
    if (const std::string problem = channelNameProblem(name); !problem.empty()) {
        throw std::runtime_error("name not sent: " + problem);
    }
    const auto [slot, channel] = place->second;
    const int result = setChName(handle_, slot, {static_cast<uint16_t>(channel)}, name);
    if (result != 0) {
        throwWrapperError("CAENHV_SetChName", handle_, result);
    }
    store(index, name);
    (void)port_.callParamCallbacks();
    return true;
}

bool ChannelNames::linkDown() const
{
    return link_ != nullptr && (!link_->up() || link_->refusing());
}

void ChannelNames::readAll()
{
    readBoards(false);
}

void ChannelNames::discover()
{
    readBoards(true);
}

void ChannelNames::readBoards(bool consoleLines)
{
    for (BoardNames &board : boards_) {
        if (linkDown()) {
            return;
        }
        PortLock lock(port_);
        readBoard(board, consoleLines);
    }
}

// With the port locked.
void ChannelNames::readBoard(BoardNames &board, bool consoleLine)
{
    std::vector<std::string> names;
    const int result = getChNames(handle_, board.slot, board.channels, names);
    if (consoleLine) {
        printMessage("GetChannelNames", getChNamesResultText(handle_, board.slot, result));
    }
    if (result == 0) {
        for (size_t i = 0; i < names.size(); ++i) {
            store(board.indices[i], names[i]);
        }
        board.failing = false;
        if (link_ != nullptr) {
            link_->noteTraffic();
        }
    } else {
        const std::string error = wrapperErrorText(handle_);
        for (const int index : board.indices) {
            (void)port_.setParamStatus(index, asynError);
        }
        if (!board.failing) {
            traceFailure(board, "CAENHV_GetChName failed: " + error);
        }
        board.failing = true;
        if (link_ != nullptr) {
            link_->noteFailure(result, "channel names: " + error + " (num. " +
                                           std::to_string(result) + ")");
        }
    }
    (void)port_.callParamCallbacks();
}

// With the port locked.
void ChannelNames::store(int index, const std::string &name)
{
    (void)port_.setStringParam(index, name);
    (void)port_.setParamStatus(index, asynSuccess);
}

// The lines of a read request that failed, for the board's first channel,
// once until its board's names are read again.
void ChannelNames::traceFailure(const BoardNames &board, const std::string &error)
{
    if (traceUser_ == nullptr) {
        return;
    }
    const int index = board.indices.front();
    const std::string param = channelNameParam(board.slot, board.channels.front());
    asynPrint(traceUser_, ASYN_TRACE_ERROR,
              "Driver '%s', Port '%s', Method '%s', Function number '%d', parameter '%s' : "
              "exception caught '%s'\n",
              driverName_.c_str(), portName_.c_str(), "readChannelNames", index, param.c_str(),
              error.c_str());
    asynPrint(traceUser_, ASYN_TRACE_ERROR,
              "Driver '%s', Port '%s', Method '%s', Function number '%d', parameter '%s' : "
              "Error while reading, status '%d'\n",
              driverName_.c_str(), portName_.c_str(), "readChannelNames", index, param.c_str(),
              static_cast<int>(asynError));
}

bool ChannelNames::arrived(size_t slot, size_t channel, const std::string &name)
{
    for (const BoardNames &board : boards_) {
        if (board.slot == slot && channel < board.indices.size()) {
            PortLock lock(port_);
            store(board.indices[channel], name);
            (void)port_.callParamCallbacks();
            return true;
        }
    }
    return false;
}

void ChannelNames::markAllFailed()
{
    for (const auto &entry : places_) {
        (void)port_.setParamStatus(entry.first, asynError);
    }
    (void)port_.callParamCallbacks();
}

void ChannelNames::start()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (thread_ != nullptr) {
        return;
    }
    {
        PortLock lock(port_);
        for (const auto &entry : places_) {
            markChanged(port_, entry.first);
        }
        (void)port_.callParamCallbacks();
    }
    stopping_ = false;
    nextRead_ = driverClock().now() + readPeriodSeconds;
    epicsThreadOpts options = EPICS_THREAD_OPTS_INIT;
    options.joinable = 1;
    options.priority = epicsThreadPriorityMedium;
    options.stackSize = epicsThreadGetStackSize(epicsThreadStackMedium);
    thread_ = epicsThreadCreateOpt("MorvaneNames", &ChannelNames::threadMain, this, &options);
    if (thread_ == nullptr) {
        printConsoleError("Morvane port '" + portName_ +
                          "': the channel names' thread could not be started; the names are "
                          "not read again");
    }
}

void ChannelNames::stop()
{
    epicsThreadId thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        std::swap(thread, thread_);
    }
    wake_.notify_all();
    if (thread != nullptr) {
        epicsThreadMustJoin(thread);
    }
}

bool ChannelNames::running() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return thread_ != nullptr && !stopping_;
}

void ChannelNames::threadMain(void *names)
{
    static_cast<ChannelNames *>(names)->run();
}

// The names were read at configuration: the first read comes a period
// after the start.
void ChannelNames::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const double now = driverClock().now();
        if (now < nextRead_) {
            driverClock().waitUntil(lock, wake_, nextRead_);
            continue;
        }
        nextRead_ = now + readPeriodSeconds;
        lock.unlock();
        readAll();
        lock.lock();
    }
}

void registerChannelNames(const std::string &portName, std::shared_ptr<ChannelNames> names)
{
    IocRunRegistry<ChannelNames>::add(portName, std::move(names));
}

std::shared_ptr<ChannelNames> findChannelNames(const std::string &portName)
{
    return IocRunRegistry<ChannelNames>::find(portName);
}
