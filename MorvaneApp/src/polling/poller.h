// poller.h - poll mode of one port: a thread reads every readable item of
// the crate each period and keeps the values and their statuses in its own
// table (polledValues.h), from which the records are served.
//
// A cycle reads each channel parameter of a board with one list call over
// all the board's channels that have it, each board parameter with one list
// call over all the slots that have it, and each system property with one
// call.  The values live in the poller's own table (polledValues.h), which
// calls back what changed once a board's channel lists are read, and once
// the board parameters and the system properties are: a cycle walks each
// interface's interrupt clients at most boards + 1 times.  When a list call fails, that cycle reads
// its items one by one, so that only an item the crate refuses gets an error status; the next good
// read clears it.  The port lock is held for one wrapper call and the
// storing of its answer at a time, never for a whole cycle.
//
// Newer wins (writeGenerations.h): the port notes each write of a polled
// item as it sends it, and a list value read by a call that began before
// that write is not stored.  While a call and the storing of its answer
// hold the port lock together, as now, no write comes between them.
//
// With status summaries (statusSummaries.h), a board's summaries and the
// crate's are counted once its channel lists are stored, before they are
// called back with the board's changes.
//
// The first cycle runs inside MorvaneConfig and takes the lists start-up has
// just read; the thread starts once the IOC runs and stops at IOC shutdown
// or exit.
#ifndef MORVANE_POLLER_H
#define MORVANE_POLLER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <asynPortDriver.h>
#include <epicsEvent.h>
#include <epicsThread.h>

#include "crateHandle.h"
#include "crateReadings.h"
#include "pollPlan.h"
#include "polledValues.h"
#include "portLink.h"
#include "statusSummaries.h"
#include "writeGenerations.h"

// The parameters of the port's health records.
struct PollHealth {
    int cycleSeconds;
    int overruns;
    int failedCalls;
};

class Poller {
public:
    Poller(asynPortDriver &port, CrateHandle handle, double period, PollPlan plan,
           PollHealth health);
    ~Poller();
    Poller(const Poller &) = delete;
    Poller &operator=(const Poller &) = delete;

    // One whole cycle on the calling thread.
    void runCycle();
    // A cycle over every item, also while the link is down, as the try of
    // a reconnection makes it before the port is marked connected; false
    // when a call found the link lost.
    bool readAll();
    // The cycles read only the lists that hold one of these items, and
    // these of the system properties; null: every item (the default).
    void pollOnly(std::shared_ptr<const std::set<int>> items);
    // The first cycle: a list that start-up read whole is taken from
    // readings, the others are read.
    void runFirstCycle(const CrateReadings &readings);
    // Calls back every polled value once, so that the records the IOC now
    // runs show them; then the thread runs cycles every period until
    // stop().  Both are idempotent.
    void start();
    void stop();
    bool running() const;
    bool polls(int index) const;
    // The link of the port: no cycle while it is down, and a cycle ends at
    // the first call that finds it lost.  Set before start().
    void watchLink(PortLink *link);
    // With the port locked: every polled item gets an error status, called
    // back at once (the caller makes the callbacks of asyn's parameters).
    void markAllFailed();
    // The polled items' values; with the port locked.
    PolledValues &values();
    const PolledValues &values() const;
    // A write of the item with this index is sent now: no value of it that
    // a call begun before brings is stored.
    void noteWrite(int index);
    // The status summaries of the port, kept in the polled values' table.
    // Before the first cycle.
    void summarize(StatusSummaries summaries);
    // With the port locked: the status words of the boards in these slots
    // have been stored in the table (by a cycle, or by events); their
    // summaries and the crate's are counted afresh.  The caller delivers.
    void statusWordsChanged(const std::vector<size_t> &slots);
    // A value stored from a read counts as written when it is stored, so
    // that no value another source began to bring before it replaces it
    // (event mode).  Set before start().
    void noteReads();
    const WriteGenerations &writes() const;
    // Called with the port locked at the end of each cycle that read the
    // crate to its end with the link up.  Set before start().
    void afterGoodCycle(std::function<void()> action);

private:
    using List = ListReadPlan<PolledItem>::List;
    static void threadMain(void *poller);
    void runThread();
    void announceAll();
    // whole: every item, and also while the link is down.  False when a
    // call found the link lost.
    bool cycle(const CrateReadings *startup, bool whole = false);
    bool selected(const List &list) const;
    bool selected(int index) const;
    // The changes so far called back, under the port lock.
    void deliverChanges();
    // The same once a board's channel lists are stored, with its summaries.
    void deliverBoard(size_t slot);
    // The list's values from start-up's readings, with placeOf(place) the
    // (slot, channel) a reading is kept under; false when start-up did not
    // read the whole list.
    template <typename PlaceOf>
    bool takeReadings(const CrateReadings *startup, const std::string &param, const List &list,
                      PlaceOf &&placeOf);
    // One wrapper call under the port lock; the failed calls are counted.
    // Each false when the link was found lost.
    bool readChannelParameter(size_t slot, const std::string &param, const List &list);
    bool readBoardParameter(const std::string &param, const List &list);
    bool readSystemProperty(const PollPlan::Property &property);
    // read(places, values) makes one wrapper call and gives its result.
    template <typename Read> bool readList(const List &list, Read &&read);
    // After a wrapper call with this result; false when the link is lost.
    bool linkAnswered(int result);
    // bits: the item's 32-bit word from a list answer of a call that began
    // at start; not stored when the item was written since.
    void store(const PolledItem &item, uint32_t bits, WriteGenerations::Generation start);
    void fail(const PolledItem &item);

    asynPortDriver &port_;
    CrateHandle handle_;
    double period_;
    PollPlan plan_;
    PollHealth health_;
    PolledValues values_;
    StatusSummaries summaries_;
    // One cycle at a time, on the thread or on a caller of runCycle.
    std::mutex cycleMutex_;
    int failedCalls_ = 0;
    int overruns_ = 0;
    epicsEvent stopEvent_;
    epicsThreadId thread_ = nullptr;
    std::atomic<bool> running_{false};
    PortLink *link_ = nullptr;
    WriteGenerations writes_;
    std::function<void()> afterGoodCycle_;
    // The items a cycle reads, under the cycle mutex; null: all.
    std::shared_ptr<const std::set<int>> only_;
    bool noteReads_ = false;
};

// The pollers of this process by port name, started once the IOC runs and
// stopped at IOC shutdown and exit.
void registerPoller(const std::string &portName, std::shared_ptr<Poller> poller);
// The poller of a port; null when it has none.
std::shared_ptr<Poller> findPoller(const std::string &portName);

#endif  // MORVANE_POLLER_H
