// testIoc.cpp - boot and shutdown of the in-process IOC of a test program.
#include "testIoc.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbUnitTest.h>
#include <envDefs.h>
#include <epicsStdio.h>
#include <errlog.h>

#include "drvMorvane.h"

// Boots an IOC inside the test process around a simulated crate and takes it down again.
// configureIoc installs the crate, loads the database definition and runs MorvaneConfig while
// capturing errlog and the shell's output. It stops short of iocInit so that a test can act in
// between; bootIoc adds that step. shutDownIoc ends either path and needs the same port name.
extern "C" int recordsTestIoc_registerRecordDeviceDriver(struct dbBase *pdbbase);

namespace recordstest {
namespace {

// What errlog reports while it is installed: loader errors (an undefined
// macro, a field refused) and asyn's errors at record initialisation.
class ErrlogCapture {
public:
    ErrlogCapture() { errlogAddListener(&ErrlogCapture::listen, this); }
    ~ErrlogCapture() { errlogRemoveListeners(&ErrlogCapture::listen, this); }
    // A copy would share no registration: listen is registered with the address of this one
    // object, and removal must name the same pair.
    ErrlogCapture(const ErrlogCapture &) = delete;
    ErrlogCapture &operator=(const ErrlogCapture &) = delete;

    std::vector<std::string> messages()
    {
        // Messages reach listeners from errlog's own thread, so wait for pending ones first.
        // Flushing with mutex_ held could deadlock, because listen needs it.
        errlogFlush();
        std::lock_guard<std::mutex> guard(mutex_);
        return messages_;
    }

private:
    static void listen(void *self, const char *message)
    {
        auto *capture = static_cast<ErrlogCapture *>(self);
        std::lock_guard<std::mutex> guard(capture->mutex_);
        capture->messages_.emplace_back(message);
    }

    std::mutex mutex_;
    std::vector<std::string> messages_;
};

std::string readAll(FILE *file)
{
    std::string text;
    // The writes left the position at the end of the file; without the rewind nothing would be
    // read.
    std::rewind(file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

// MorvaneConfig with the shell's standard output and error of this thread
// in files; returns both texts.
std::pair<std::string, std::string> configure(const std::string &port, const std::string &address)
{
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    epicsSetThreadStdout(out);
    epicsSetThreadStderr(err);
    MorvaneConfig(port.c_str(), 2, const_cast<char *>(address.c_str()), "admin", "admin");
    epicsSetThreadStdout(nullptr);
    epicsSetThreadStderr(nullptr);
    auto texts = std::make_pair(readAll(out), readAll(err));
    std::fclose(out);
    std::fclose(err);
    return texts;
}

void diagnoseLines(const std::string &what, const std::vector<std::string> &lines)
{
    for (const std::string &line : lines) {
        testDiag("%s: %s", what.c_str(), line.c_str());
    }
}

}  // namespace

std::string processPortName(const std::string &stem)
{
    // The process id keeps test programs running at the same time apart: stem "RL" in process 4321
    // gives "RL4321".
    return stem + std::to_string(getpid());
}

void configureIoc(const hvsim::CrateDescription &crate, const std::string &prefix,
                  const std::string &port, const std::string &address)
{
    hvsim::useCrate(crate);
    // The tests run in O.<arch>, which has no db/: the driver then looks for
    // its templates along this path.
    epicsEnvSet("EPICS_DB_INCLUDE_PATH", MORVANE_TOP "/db");

    testdbPrepare();
    testdbReadDatabase("recordsTestIoc.dbd", nullptr, nullptr);
    recordsTestIoc_registerRecordDeviceDriver(pdbbase);

    ErrlogCapture errors;
    MorvaneSetEpicsPrefix(prefix.c_str());
    const auto [out, err] = configure(port, address);
    const std::string announcement =
        "Autogeneration of PVs is enabled with prefix '" + prefix + "'";
    testOk(out.find(announcement) != std::string::npos, "MorvaneConfig %s: \"%s\"", port.c_str(),
           announcement.c_str());
    testOk(err.empty(), "MorvaneConfig %s: nothing on standard error", port.c_str());
    if (!err.empty()) {
        testDiag("%s", err.c_str());
    }
    const std::vector<std::string> loadErrors = errors.messages();
    testOk(loadErrors.empty(), "the records of port %s loaded without an error", port.c_str());
    diagnoseLines("errlog", loadErrors);
}

void bootIoc(const hvsim::CrateDescription &crate, const std::string &prefix,
             const std::string &port, const std::string &address)
{
    configureIoc(crate, prefix, port, address);
    testIocInitOk();
}

void shutDownIoc(const std::string &port)
{
    testIocShutdownOk();
    testdbCleanup();
    // The file name contains the port name, so each process removes its own file; a missing file
    // is ignored.
    unlink(("/tmp/Morvane_" + port + "_crateInfo.txt").c_str());
}

}  // namespace recordstest
