// channelNames.h - the names a crate keeps for its channels, which
// operators give them at the crate ("PMT_12"): one asyn parameter per
// channel, NAME_Snn_Cmm, with the records $(P)Snn:Cmm:NAME:Rd and
// $(P)Snn:Cmm:NAME:St.
//
// The names are read with one CAENHV_GetChName per board: once while the
// port is configured, then every 10 s on a thread of their own (on
// driverClock()), from iocRun to IOC shutdown or exit, in every mode of the
// port.  The parameters live in asyn's parameter library and are called
// back when they change, so their input records scan I/O Intr.  A name is
// INVALID (an error status) until its board's names have been read, while
// the link to the crate is down, and while the crate refuses its board's
// read.  A write sends one CAENHV_SetChName for the one channel, refused
// before it is sent for a name the crate cannot keep (channelNameRules.h);
// the name the crate took is the parameter's value at once.
//
// Each read takes the port's lock for its one call and the storing of its
// answer, as a write holds it for its call (asyn's port thread); nothing
// is sent while the link is down.
#ifndef MORVANE_CHANNEL_NAMES_H
#define MORVANE_CHANNEL_NAMES_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <asynPortDriver.h>
#include <epicsThread.h>

#include "crate.h"
#include "crateHandle.h"
#include "portLink.h"

class ChannelNames {
public:
    static constexpr double readPeriodSeconds = 10;

    // Creates the parameter of every channel of every board of crate, each
    // with an empty name and an error status.  link may be null (no link
    // watch: every call goes out).
    ChannelNames(asynPortDriver &port, std::string driverName, std::string portName,
                 const ICrate &crate, PortLink *link);
    ~ChannelNames();
    ChannelNames(const ChannelNames &) = delete;
    ChannelNames &operator=(const ChannelNames &) = delete;

    // The records of every channel's name, with this prefix; the output
    // (none on a read-only port) follows the name the port reads
    // (asyn:READBACK).
    void loadRecords(const std::string &prefix, bool withOutputs) const;

    // Whether the parameter of this index is a channel's name.
    bool holds(int index) const;
    // The parameters' indices.
    std::vector<int> parameters() const;
    // With the port locked: the name of this parameter was read and is
    // current (its status is asyn's success).
    bool current(int index) const;

    // With the port locked (asyn's write): sends the name of the channel of
    // this parameter; false when the index is no channel's name.  Throws
    // std::runtime_error, sending nothing, for a name the crate cannot keep,
    // and WrapperError for one the crate refused; the parameter keeps its
    // value then.
    bool write(int index, const std::string &name);

    // Without the port locked: one CAENHV_GetChName per board, each under
    // the port's lock, with the call-backs of what changed.  Nothing while
    // the link is down.
    void readAll();
    // readAll at configuration, with the console line of each board's call:
    // "function 'GetChannelNames' : " and getChNamesResultText.
    void discover();
    // Without the port locked: a name that arrived for channel of the board
    // in slot (in event mode), stored and called back under the port's
    // lock as readAll does.  False, and nothing stored, for a channel the
    // port does not have.
    bool arrived(size_t slot, size_t channel, const std::string &name);
    // With the port locked: every name gets an error status, called back at
    // once (the link to the crate is lost).
    void markAllFailed();

    // Calls every name back once, so that the records the IOC now runs
    // show them; then the thread reads every readPeriodSeconds until
    // stop().  Both are idempotent; a stopped reader starts again.
    void start();
    void stop();
    bool running() const;

private:
    struct BoardNames {
        size_t slot = 0;
        std::vector<uint16_t> channels;
        std::vector<int> indices;  // by position in channels
        // The last read failed: its trace lines were written.
        bool failing = false;
    };

    static void threadMain(void *names);
    void run();
    // With the port locked.
    void readBoard(BoardNames &board, bool consoleLine);
    void readBoards(bool consoleLines);
    void store(int index, const std::string &name);
    void traceFailure(const BoardNames &board, const std::string &error);
    bool linkDown() const;

    asynPortDriver &port_;
    const std::string driverName_;
    const std::string portName_;
    const CrateHandle handle_;
    PortLink *const link_;
    // Connected to the port's address 0: the trace lines of a failed read.
    asynUser *traceUser_ = nullptr;
    std::vector<BoardNames> boards_;
    // Parameter index -> (slot, channel).
    std::map<int, std::pair<size_t, size_t>> places_;

    // The thread's state.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    double nextRead_ = 0;  // on driverClock()
    epicsThreadId thread_ = nullptr;
};

// The channel names of the ports of this process by port name, started once
// the IOC runs and stopped at IOC shutdown and exit.
void registerChannelNames(const std::string &portName, std::shared_ptr<ChannelNames> names);
// Those of a port; null when it has none.
std::shared_ptr<ChannelNames> findChannelNames(const std::string &portName);

#endif  // MORVANE_CHANNEL_NAMES_H
