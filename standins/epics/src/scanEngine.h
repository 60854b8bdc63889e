// scanEngine.h - the periodic scans ("10 second" to ".1 second"): one list
// of records per period, processed in load order, by one thread per period
// in use, as EPICS's scan tasks do.  The threads keep time by the steady
// clock; tests leave them out and call scanOnce, which processes one
// period's records at once in the calling thread.
#ifndef EPICSSTANDIN_SCANENGINE_H
#define EPICSSTANDIN_SCANENGINE_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "dbRecord.h"

namespace epicsStandin {

// Processes a record with its lock held.
void processLocked(DbRecord &record);

class ScanEngine {
public:
    ScanEngine() = default;
    ~ScanEngine();
    ScanEngine(const ScanEngine &) = delete;
    ScanEngine &operator=(const ScanEngine &) = delete;

    // Before startThreads: a record with a periodic SCAN joins its list;
    // other records are left alone.  The records outlive the engine's use.
    void add(DbRecord &record);
    void startThreads();
    // Every record of a periodic scan, processed now; returns how many.
    int scanOnce(epicsUInt16 scan);
    // Ends the threads, each after the pass it is in.
    void stop();

private:
    struct PeriodicScan {
        std::chrono::steady_clock::duration period;
        std::vector<DbRecord *> records;
        std::thread thread;
    };

    void run(PeriodicScan &scan);

    std::map<epicsUInt16, PeriodicScan> scans_;  // fixed once the threads run
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool stopping_ = false;
};

}  // namespace epicsStandin

#endif
