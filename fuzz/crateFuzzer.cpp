// crateFuzzer.cpp - libFuzzer target: one crate, one port with its records
// in the in-process database, and its requests per input (crateInput.h).
// A problem that no sanitizer reports aborts, so that libFuzzer keeps the
// input.

// The database's headers without the untyped record support table.
#define USE_TYPED_RSET

#include <cstdlib>

#include <sanitizer/common_interface_defs.h>

#include <asynDriver.h>
#include <dbAccess.h>
#include <dbBase.h>
#include <dbStaticLib.h>
#include <dbUnitTest.h>
#include <envDefs.h>
#include <errlog.h>
#include <link.h>

#include "crateInput.h"
#include "databaseRecords.h"

extern "C" int crateFuzzIoc_registerRecordDeviceDriver(struct dbBase *pdbbase);

namespace {

// The database definitions are read once, which is most of the cost of an
// input; the records of the input before go.
void freshDatabase()
{
    if (pdbbase != nullptr) {
        freeAllRecords();
        return;
    }
    testdbPrepare();
    testdbReadDatabase("crateFuzzIoc.dbd", CRATE_FUZZ_DBD_DIR, nullptr);
    if (crateFuzzIoc_registerRecordDeviceDriver(pdbbase) != 0) {
        __sanitizer_report_error_summary("crate_fuzzer: the IOC's registration failed");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The module's templates where they are kept, so that no EPICS build is
    // needed.
    epicsEnvSet("EPICS_DB_INCLUDE_PATH", MORVANE_TOP "/MorvaneApp/Db");
    // The error log's lines (the record loader's, asyn's) cost time and
    // show nothing that the run checks.
    eltc(0);
    // A new port waits for its first connection this long.  asyn misses the
    // connection now and then (it looks before it listens), and then waits
    // the whole time: half a second by default.
    pasynManager->setAutoConnectTimeout(0.01);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::string> problems = cratefuzz::runInput(data, size, freshDatabase);
    if (!problems.empty()) {
        // Through the sanitizers' report, which -close_fd_mask leaves open.
        for (const std::string &problem : problems) {
            __sanitizer_report_error_summary(("crate_fuzzer: " + problem).c_str());
        }
        std::abort();
    }
    return 0;
}
