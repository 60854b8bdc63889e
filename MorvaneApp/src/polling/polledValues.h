// polledValues.h - the values of a port's polled items, kept beside asyn's
// parameter library and called back to the interrupt clients in batches.
//
// asyn calls back each changed parameter with a walk over every interrupt
// client of its interface, so that a cycle in which every reading moves
// costs changes x clients.  This table marks what changed and deliver()
// walks each interface's clients once for all of it: a batch costs clients
// + changes.  A client sees what asyn's own callbacks give it: the value,
// the status as auxStatus, the alarm status and severity and the port's
// time stamp; an Octet client the text with its NUL counted and
// ASYN_EOM_END; a UInt32Digital client only when its mask overlaps the
// bits that changed, or when the status or alarm did.
//
// Every method but the constructor and add() is called with the port
// locked.  The client lists are walked afresh each time: asyn tells a
// driver of no registration or cancellation.
#ifndef MORVANE_POLLED_VALUES_H
#define MORVANE_POLLED_VALUES_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <asynPortDriver.h>

class PolledValues {
public:
    enum class Kind { none, int32, uint32Digital, float64, octet };

    // Makes index a polled item of this kind.  Before the first set.
    void add(int index, Kind kind);
    bool holds(int index) const;

    // As asyn's setters: a value, status or alarm marks the item changed
    // only when it differs, or when the item had no value yet.
    void setInt32(int index, epicsInt32 value);
    void setUInt32(int index, epicsUInt32 value, epicsUInt32 valueMask, epicsUInt32 interruptMask);
    void setFloat64(int index, double value);
    void setOctet(int index, const std::string &value);
    void setStatus(int index, asynStatus status);
    void setAlarmStatus(int index, int alarmStatus);
    void setAlarmSeverity(int index, int alarmSeverity);

    // As asyn's getters: asynParamUndefined before the first value, else
    // the item's status.
    asynStatus getInt32(int index, epicsInt32 *value) const;
    asynStatus getUInt32(int index, epicsUInt32 *value, epicsUInt32 mask) const;
    asynStatus getFloat64(int index, double *value) const;
    asynStatus getOctet(int index, std::string &value) const;
    bool defined(int index) const;
    asynStatus status(int index) const;
    int alarmStatus(int index) const;
    int alarmSeverity(int index) const;

    // Marks every item with a value changed, all its bits with it.
    void announceAll();
    // Calls back the changes since the last delivery to the clients of
    // address 0, one walk per interface that has changes.  Before the IOC
    // accepts interrupts nothing is called and the changes wait.
    void deliver(asynPortDriver &port);
    size_t pending() const;

    // One line per item: index, name, value, status and alarm.
    void report(FILE *fp, asynPortDriver &port) const;

private:
    struct Entry {
        Kind kind = Kind::none;
        bool defined = false;
        epicsInt32 int32 = 0;
        epicsUInt32 uint32 = 0;
        // The bits whose clients a UInt32Digital change calls.
        epicsUInt32 changedBits = 0;
        double float64 = 0;
        std::string octet;
        asynStatus status = asynSuccess;
        int alarmStatus = 0;
        int alarmSeverity = 0;
    };

    Entry *find(int index);
    const Entry *find(int index) const;
    void markChanged(int index, Entry &entry, epicsUInt32 bits);
    template <typename Interrupt, typename Call>
    void walk(asynPortDriver &port, void *interruptPvt, Kind kind, Call &&call);

    // By parameter index; Kind::none for an index not polled.
    std::vector<Entry> entries_;
    // The changed items since the last delivery, each once.
    std::vector<int> changed_;
    // By parameter index: the kind of a changed item, else Kind::none.  A
    // walk tests every client's reason here, in a table small enough to
    // stay in the cache.
    std::vector<Kind> changedKinds_;
};

#endif  // MORVANE_POLLED_VALUES_H
