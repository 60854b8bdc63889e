// polledValues.cpp - the polled items' values and their batched callbacks.
#include "polledValues.h"

// The record support tables stay out of sight.
#define USE_TYPED_RSET
#include <asynFloat64.h>
#include <asynInt32.h>
#include <asynOctet.h>
#include <asynUInt32Digital.h>
#include <dbAccessDefs.h>
#include <ellLib.h>
#include <epicsStdio.h>

namespace {

constexpr epicsUInt32 allBits = 0xFFFFFFFF;

const char *kindName(PolledValues::Kind kind)
{
    switch (kind) {
    case PolledValues::Kind::int32:
        return "asynParamInt32";
    case PolledValues::Kind::uint32Digital:
        return "asynParamUInt32Digital";
    case PolledValues::Kind::float64:
        return "asynParamFloat64";
    case PolledValues::Kind::octet:
        return "asynParamOctet";
    case PolledValues::Kind::none:
        break;
    }
    return "none";
}

}  // namespace

void PolledValues::add(int index, Kind kind)
{
    if (index < 0) {
        return;
    }
    if (static_cast<size_t>(index) >= entries_.size()) {
        entries_.resize(static_cast<size_t>(index) + 1);
        changedKinds_.resize(entries_.size(), Kind::none);
    }
    entries_[static_cast<size_t>(index)].kind = kind;
}

bool PolledValues::holds(int index) const
{
    return find(index) != nullptr;
}

PolledValues::Entry *PolledValues::find(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) {
        return nullptr;
    }
    Entry &entry = entries_[static_cast<size_t>(index)];
    return entry.kind != Kind::none ? &entry : nullptr;
}

const PolledValues::Entry *PolledValues::find(int index) const
{
    return const_cast<PolledValues *>(this)->find(index);
}

void PolledValues::markChanged(int index, Entry &entry, epicsUInt32 bits)
{
    entry.changedBits |= bits;
    Kind &changed = changedKinds_[static_cast<size_t>(index)];
    if (changed == Kind::none) {
        changed = entry.kind;
        changed_.push_back(index);
    }
}

void PolledValues::setInt32(int index, epicsInt32 value)
{
    Entry *entry = find(index);
    if (entry != nullptr && (!entry->defined || entry->int32 != value)) {
        entry->defined = true;
        entry->int32 = value;
        markChanged(index, *entry, 0);
    }
}

void PolledValues::setUInt32(int index, epicsUInt32 value, epicsUInt32 valueMask,
                             epicsUInt32 interruptMask)
{
    Entry *entry = find(index);
    if (entry == nullptr) {
        return;
    }
    const epicsUInt32 old = entry->uint32;
    entry->uint32 = (old & ~valueMask) | (value & valueMask);
    const epicsUInt32 bits = (entry->defined ? old ^ entry->uint32 : allBits) | interruptMask;
    entry->defined = true;
    if (bits != 0) {
        markChanged(index, *entry, bits);
    }
}

void PolledValues::setFloat64(int index, double value)
{
    Entry *entry = find(index);
    if (entry != nullptr && (!entry->defined || entry->float64 != value)) {
        entry->defined = true;
        entry->float64 = value;
        markChanged(index, *entry, 0);
    }
}

void PolledValues::setOctet(int index, const std::string &value)
{
    Entry *entry = find(index);
    if (entry != nullptr && (!entry->defined || entry->octet != value)) {
        entry->defined = true;
        entry->octet = value;
        markChanged(index, *entry, 0);
    }
}

void PolledValues::setStatus(int index, asynStatus status)
{
    Entry *entry = find(index);
    if (entry != nullptr && entry->status != status) {
        entry->status = status;
        markChanged(index, *entry, allBits);
    }
}

void PolledValues::setAlarmStatus(int index, int alarmStatus)
{
    Entry *entry = find(index);
    if (entry != nullptr && entry->alarmStatus != alarmStatus) {
        entry->alarmStatus = alarmStatus;
        markChanged(index, *entry, allBits);
    }
}

void PolledValues::setAlarmSeverity(int index, int alarmSeverity)
{
    Entry *entry = find(index);
    if (entry != nullptr && entry->alarmSeverity != alarmSeverity) {
        entry->alarmSeverity = alarmSeverity;
        markChanged(index, *entry, allBits);
    }
}

asynStatus PolledValues::getInt32(int index, epicsInt32 *value) const
{
    const Entry *entry = find(index);
    *value = entry != nullptr ? entry->int32 : 0;
    if (entry == nullptr || entry->kind != Kind::int32) {
        return asynParamWrongType;
    }
    return entry->defined ? entry->status : asynParamUndefined;
}

asynStatus PolledValues::getUInt32(int index, epicsUInt32 *value, epicsUInt32 mask) const
{
    const Entry *entry = find(index);
    *value = entry != nullptr ? entry->uint32 & mask : 0;
    if (entry == nullptr || entry->kind != Kind::uint32Digital) {
        return asynParamWrongType;
    }
    return entry->defined ? entry->status : asynParamUndefined;
}

asynStatus PolledValues::getFloat64(int index, double *value) const
{
    const Entry *entry = find(index);
    *value = entry != nullptr ? entry->float64 : 0;
    if (entry == nullptr || entry->kind != Kind::float64) {
        return asynParamWrongType;
    }
    return entry->defined ? entry->status : asynParamUndefined;
}

asynStatus PolledValues::getOctet(int index, std::string &value) const
{
    const Entry *entry = find(index);
    if (entry == nullptr || entry->kind != Kind::octet) {
        return asynParamWrongType;
    }
    value = entry->octet;
    return entry->defined ? entry->status : asynParamUndefined;
}

bool PolledValues::defined(int index) const
{
    const Entry *entry = find(index);
    return entry != nullptr && entry->defined;
}

asynStatus PolledValues::status(int index) const
{
    const Entry *entry = find(index);
    return entry != nullptr ? entry->status : asynSuccess;
}

int PolledValues::alarmStatus(int index) const
{
    const Entry *entry = find(index);
    return entry != nullptr ? entry->alarmStatus : 0;
}

int PolledValues::alarmSeverity(int index) const
{
    const Entry *entry = find(index);
    return entry != nullptr ? entry->alarmSeverity : 0;
}

void PolledValues::announceAll()
{
    for (size_t index = 0; index < entries_.size(); ++index) {
        Entry &entry = entries_[index];
        if (entry.kind != Kind::none && entry.defined) {
            markChanged(static_cast<int>(index), entry, allBits);
        }
    }
}

size_t PolledValues::pending() const
{
    return changed_.size();
}

// One bracket over the interface's clients; a client is called when its
// reason is a changed item of this kind and its address is 0.
template <typename Interrupt, typename Call>
void PolledValues::walk(asynPortDriver &port, void *interruptPvt, Kind kind, Call &&call)
{
    if (interruptPvt == nullptr) {
        return;
    }
    epicsTimeStamp timeStamp;
    port.getTimeStamp(&timeStamp);
    ELLLIST *clients = nullptr;
    pasynManager->interruptStart(interruptPvt, &clients);
    for (ELLNODE *node = ellFirst(clients); node != nullptr; node = ellNext(node)) {
        auto *interrupt = static_cast<Interrupt *>(reinterpret_cast<interruptNode *>(node)->drvPvt);
        asynUser *user = interrupt->pasynUser;
        const int reason = user->reason;
        if (reason < 0 || static_cast<size_t>(reason) >= changedKinds_.size() ||
            changedKinds_[static_cast<size_t>(reason)] != kind) {
            continue;
        }
        const Entry *entry = &entries_[static_cast<size_t>(reason)];
        int address = 0;
        port.getAddress(user, &address);
        if (address != 0 && address != -1) {
            continue;
        }
        user->auxStatus = entry->status;
        user->alarmStatus = entry->alarmStatus;
        user->alarmSeverity = entry->alarmSeverity;
        user->timestamp = timeStamp;
        call(*interrupt, *entry);
    }
    pasynManager->interruptEnd(interruptPvt);
}

void PolledValues::deliver(asynPortDriver &port)
{
    if (!interruptAccept || changed_.empty()) {
        return;
    }
    bool kinds[5] = {};
    for (const int index : changed_) {
        kinds[static_cast<int>(entries_[static_cast<size_t>(index)].kind)] = true;
    }
    asynStandardInterfaces *interfaces = port.getAsynStdInterfaces();
    if (kinds[static_cast<int>(Kind::float64)]) {
        walk<asynFloat64Interrupt>(port, interfaces->float64InterruptPvt, Kind::float64,
                                   [](asynFloat64Interrupt &client, const Entry &entry) {
                                       client.callback(client.userPvt, client.pasynUser,
                                                       entry.float64);
                                   });
    }
    if (kinds[static_cast<int>(Kind::uint32Digital)]) {
        walk<asynUInt32DigitalInterrupt>(
            port, interfaces->uInt32DigitalInterruptPvt, Kind::uint32Digital,
            [](asynUInt32DigitalInterrupt &client, const Entry &entry) {
                if ((client.mask & entry.changedBits) != 0) {
                    client.callback(client.userPvt, client.pasynUser, client.mask & entry.uint32);
                }
            });
    }
    if (kinds[static_cast<int>(Kind::int32)]) {
        walk<asynInt32Interrupt>(port, interfaces->int32InterruptPvt, Kind::int32,
                                 [](asynInt32Interrupt &client, const Entry &entry) {
                                     client.callback(client.userPvt, client.pasynUser, entry.int32);
                                 });
    }
    if (kinds[static_cast<int>(Kind::octet)]) {
        walk<asynOctetInterrupt>(port, interfaces->octetInterruptPvt, Kind::octet,
                                 [](asynOctetInterrupt &client, const Entry &entry) {
                                     // asyn's callbacks take a writable text.
                                     std::string text = entry.octet;
                                     client.callback(client.userPvt, client.pasynUser, &text[0],
                                                     text.size() + 1, ASYN_EOM_END);
                                 });
    }
    for (const int index : changed_) {
        entries_[static_cast<size_t>(index)].changedBits = 0;
        changedKinds_[static_cast<size_t>(index)] = Kind::none;
    }
    changed_.clear();
}

void PolledValues::report(FILE *fp, asynPortDriver &port) const
{
    fprintf(fp, "Polled values\n");
    for (size_t index = 0; index < entries_.size(); ++index) {
        const Entry &entry = entries_[index];
        if (entry.kind == Kind::none) {
            continue;
        }
        const char *name = "";
        if (port.getParamName(static_cast<int>(index), &name) != asynSuccess || name == nullptr) {
            name = "";
        }
        fprintf(fp, "Parameter %zu type=%s, name=%s, ", index, kindName(entry.kind), name);
        if (!entry.defined) {
            fprintf(fp, "value is undefined");
        } else if (entry.kind == Kind::int32) {
            fprintf(fp, "value=%d", entry.int32);
        } else if (entry.kind == Kind::uint32Digital) {
            fprintf(fp, "value=0x%x", entry.uint32);
        } else if (entry.kind == Kind::float64) {
            fprintf(fp, "value=%f", entry.float64);
        } else {
            fprintf(fp, "value=%s", entry.octet.c_str());
        }
        fprintf(fp, ", status=%d, alarm status=%d, alarm severity=%d\n", entry.status,
                entry.alarmStatus, entry.alarmSeverity);
    }
}
