// benchIoc.cpp - the in-process IOC database.
#include "benchIoc.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// The database and its loader only; the record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccessDefs.h>
#include <dbStaticLib.h>
#include <dbUnitTest.h>

#include "benchCrates.h"

extern "C" int benchIoc_registerRecordDeviceDriver(struct dbBase *pdbbase);

namespace bench {
namespace {

// The name that asyn gives the thread ("asynPortDriverCallback"), as Linux
// keeps it: 15 characters.
constexpr const char *portStartUpThread = "asynPortDriverC";

std::size_t threadsNamed(const std::string &name)
{
    std::size_t count = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            ++count;
        }
    }
    return count;
}

}  // namespace

void prepareDatabase()
{
    // The generated registration warns when it runs again for a new database.
    const QuietConsole quiet;
    freeDatabase();
    setenv("EPICS_DB_INCLUDE_PATH", MORVANE_TOP "/db", 0);
    testdbPrepare();
    testdbReadDatabase("benchIoc.dbd", MORVANE_BENCH_DBD_DIR, nullptr);
    benchIoc_registerRecordDeviceDriver(pdbbase);
}

void freeDatabase()
{
    if (pdbbase != nullptr) {
        testdbCleanup();
    }
}

std::size_t recordCount()
{
    if (pdbbase == nullptr) {
        return 0;
    }
    DBENTRY entry;
    dbInitEntry(pdbbase, &entry);
    std::size_t count = 0;
    for (long status = dbFirstRecordType(&entry); status == 0; status = dbNextRecordType(&entry)) {
        count += static_cast<std::size_t>(dbGetNRecords(&entry));
    }
    dbFinishEntry(&entry);
    return count;
}

void endPortStartUps()
{
    interruptAccept = 1;
    while (threadsNamed(portStartUpThread) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    interruptAccept = 0;
}

void startIoc()
{
    const QuietConsole quiet;
    prepareDatabase();
    testIocInitOk();
}

}  // namespace bench
