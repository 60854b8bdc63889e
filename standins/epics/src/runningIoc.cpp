// runningIoc.cpp - iocInit and the running IOC's records and scans.
#include "runningIoc.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dbDatabase.h"
#include "dbStandin.h"
#include "iocInit.h"
#include "scanEngine.h"

namespace epicsStandin {
namespace {

// Holds the IOC as one object that exists from a finished iocInit until resetIoc; a null pointer
// means not running. iocInit builds the database from the loaded records, sorts them into scan
// lists and may start the threads. Later accesses find a record by name and run the caller's
// action under its lock, which is the same lock the scans take.
struct RunningIoc {
    Database database;
    ScanEngine scans;  // after the records, so that it stops before they go
};

std::unique_ptr<RunningIoc> &running()
{
    static std::unique_ptr<RunningIoc> instance;
    return instance;
}

void notice(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

// At exit the scan threads stop before anything they use goes: the handler
// is registered after whatever the start-up script has made (ports, crate
// connections), so it runs before their destructors do.
void stopScansAtExit()
{
    // The IOC may have been reset since the handler was registered.
    if (running() != nullptr) {
        running()->scans.stop();
    }
}

// Records that no scan of the stand-in processes, said once.
void reportUnscanned(const Database &database)
{
    int count = 0;
    for (const auto &record : database.records()) {
        // These have no period, so the scan engine leaves them out of its lists. Passive records
        // are not scanned either but are not counted here.
        if (record->scan() == scanIoIntr || record->scan() == scanEvent) {
            ++count;
        }
    }
    if (count > 0) {
        notice("iocInit: " + std::to_string(count) +
               " record(s) with SCAN \"I/O Intr\" or \"Event\": the stand-in never processes "
               "them");
    }
}

}  // namespace

Lookup withField(const std::string &pvName, const std::function<void(DbRecord &, Field &)> &action)
{
    if (running() == nullptr) {
        return Lookup::notRunning;
    }
    const auto address = resolve(running()->database, pvName);
    if (!address) {
        return Lookup::notFound;
    }
    // Held while action runs. The mutex is not recursive, so an action must not look up the same
    // record again.
    std::lock_guard<std::mutex> guard(address->record->lock());
    action(*address->record, *address->field);
    return Lookup::found;
}

Lookup withRecord(const std::string &name, const std::function<void(DbRecord &)> &action)
{
    if (running() == nullptr) {
        return Lookup::notRunning;
    }
    DbRecord *record = running()->database.find(name);
    if (record == nullptr) {
        return Lookup::notFound;
    }
    std::lock_guard<std::mutex> guard(record->lock());
    action(*record);
    return Lookup::found;
}

bool putAndReport(const std::string &pvName, const std::string &value)
{
    std::string error;
    const Lookup lookup = withField(
        pvName, [&](DbRecord &record, Field &field) { error = record.put(field, value); });
    // An empty error alone does not prove success, since the action does not run when the lookup
    // fails.
    if (lookup == Lookup::found && error.empty()) {
        return true;
    }
    // Prints nothing when the record was found, so a refused put gives just the second message.
    // Both come after the record's lock is released.
    reportLookupError("dbpf", pvName, lookup);
    if (!error.empty()) {
        notice("dbpf: " + pvName + ": " + error);
    }
    return false;
}

void reportLookupError(const char *command, const std::string &name, Lookup lookup)
{
    if (lookup == Lookup::notRunning) {
        notice(std::string(command) + ": the records exist once iocInit has run");
    } else if (lookup == Lookup::notFound) {
        notice("PV '" + name + "' not found");
    }
}

void resetIoc()
{
    // Destroying the IOC destroys the scan engine first, which stops and joins its threads while
    // the records still exist. Without a running IOC this does nothing.
    running().reset();
}

}  // namespace epicsStandin

namespace dbStandin {

int iocInit(ScanThreads threads)
{
    using namespace epicsStandin;
    // This first call of running() also constructs its static pointer before the exit handler is
    // registered below, so the handler runs before that pointer is destroyed.
    if (running() != nullptr) {
        notice("iocInit: IOC can only be initialized once");
        return -1;
    }
    std::printf("Starting iocInit\n");
    auto ioc = std::make_unique<RunningIoc>();
    ioc->database.build(records());
    // The lists must be complete before the threads start, because the threads read them without a
    // lock.
    for (const auto &record : ioc->database.records()) {
        ioc->scans.add(*record);
    }
    reportUnscanned(ioc->database);
    if (threads == ScanThreads::start) {
        // Registered once per process, however often the IOC is reset and started; the handler
        // looks up the current IOC when it runs.
        static const bool stopRegistered = std::atexit(stopScansAtExit) == 0;
        (void)stopRegistered;
        ioc->scans.startThreads();
    }
    // Published last, so lookups report notRunning until the set-up is done. The move passes on
    // the pointer and leaves the object in place, so references held by the threads stay good.
    running() = std::move(ioc);
    std::printf("iocRun: All initialization complete\n");
    std::fflush(stdout);
    return 0;
}

bool iocRunning()
{
    return epicsStandin::running() != nullptr;
}

int scanOnce(const std::string &period)
{
    using namespace epicsStandin;
    const auto scan = menuIndex(scanMenu(), period);
    // Refuses an unknown period name and a menu entry without a period. Otherwise the scan runs on
    // the caller's thread and the result is the number of records processed, 0 when none has that
    // period.
    if (running() == nullptr || !scan || !scanPeriodSeconds(*scan)) {
        return -1;
    }
    return running()->scans.scanOnce(*scan);
}

bool processRecord(const std::string &name)
{
    // False means no IOC or no such record; it says nothing about how the processing went.
    return epicsStandin::withRecord(name, [](epicsStandin::DbRecord &record) {
               record.process();
           }) == epicsStandin::Lookup::found;
}

std::optional<std::string> getField(const std::string &pvName)
{
    // Stays empty when the lookup fails, as the action is not run; no error is printed.
    std::optional<std::string> text;
    epicsStandin::withField(
        pvName, [&](epicsStandin::DbRecord &, epicsStandin::Field &field) { text = field.text(); });
    return text;
}

bool putField(const std::string &pvName, const std::string &value)
{
    return epicsStandin::putAndReport(pvName, value);
}

}  // namespace dbStandin

int iocInit(void)
{
    return dbStandin::iocInit(dbStandin::ScanThreads::start);
}
