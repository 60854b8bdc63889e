// scanEngine.cpp - periodic scan lists and their threads.
#include "scanEngine.h"

#include "dbMenus.h"

namespace epicsStandin {

void processLocked(DbRecord &record)
{
    std::lock_guard<std::mutex> guard(record.lock());
    record.process();
}

ScanEngine::~ScanEngine()
{
    stop();
}

void ScanEngine::add(DbRecord &record)
{
    const auto seconds = scanPeriodSeconds(record.scan());
    if (!seconds) {
        return;
    }
    PeriodicScan &scan = scans_[record.scan()];
    scan.period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(*seconds));
    scan.records.push_back(&record);
}

void ScanEngine::startThreads()
{
    for (auto &entry : scans_) {
        PeriodicScan &scan = entry.second;
        scan.thread = std::thread([this, &scan] { run(scan); });
    }
}

int ScanEngine::scanOnce(epicsUInt16 scan)
{
    const auto found = scans_.find(scan);
    if (found == scans_.end()) {
        return 0;
    }
    for (DbRecord *record : found->second.records) {
        processLocked(*record);
    }
    return static_cast<int>(found->second.records.size());
}

void ScanEngine::stop()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_all();
    for (auto &entry : scans_) {
        if (entry.second.thread.joinable()) {
            entry.second.thread.join();
        }
    }
}

// Each pass starts one period after the one before; a pass that overruns
// its period is followed at once by the next, and the schedule starts anew
// from then instead of catching up.
void ScanEngine::run(PeriodicScan &scan)
{
    auto next = std::chrono::steady_clock::now() + scan.period;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wakeUp_.wait_until(lock, next, [this] { return stopping_; })) {
        lock.unlock();
        for (DbRecord *record : scan.records) {
            processLocked(*record);
        }
        lock.lock();
        next += scan.period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) {
            next = now;
        }
    }
}

}  // namespace epicsStandin
