// driverSupport.h - helpers of the tests that drive the port driver on the
// real IOC, asyn and record loader: small simulated crates, configuration
// with the console captured, shell scripts, asyn client requests, the trace
// lines of a port, the record loader's calls and the records it made.
//
// A test program that uses it generates its own database definition and
// wraps the record loader; its Makefile needs (with <prog> its name):
//
//   TARGETS += $(COMMON_DIR)/morvaneTest.dbd
//   DBDDEPENDS_FILES += morvaneTest.dbd$(DEP)
//   morvaneTest_DBD += base.dbd asyn.dbd MorvaneSupport.dbd
//   TESTFILES += $(COMMON_DIR)/morvaneTest.dbd
//   <prog>_SRCS += morvaneTest_registerRecordDeviceDriver.cpp driverSupport.cpp
//   <prog>_LDFLAGS += -Wl,--wrap=dbLoadRecords
//
// besides what tests/CONFIG_TESTS gives every program.
#ifndef MORVANE_TESTS_DRIVER_SUPPORT_H
#define MORVANE_TESTS_DRIVER_SUPPORT_H

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <asynDriver.h>
#include <epicsTypes.h>

#include "drvMorvane.h"
#include "hvsim/Simulator.h"

namespace drivertest {

// asyn keeps every port for the life of the process: every test takes a
// name no other test and no other test process uses.  The crate
// information files of these names are removed when the program ends.
// A port of such a name logs out of its crate when the test that named it
// ends (Morvane::logOut), so that its link watch reaches no later test's
// crate.
std::string uniquePort(const std::string &stem);
// The driver loads no records under a prefix whose records another port of
// the process has loaded: every port configured with records takes a prefix
// of its own, stem (letters and digits) with a number and ':' after it.
std::string uniquePrefix(const std::string &stem);

// Prepares the in-process database once per process, as an IOC does before
// its start-up script: reads morvaneTest.dbd (base, asyn and the module),
// runs its generated registration (record types, device support, asyn's and
// the module's registrars), and points EPICS_DB_INCLUDE_PATH at the
// module's db/.  No iocInit: records may be loaded at any time.  asyn's
// wait for a new port's connection is cut short (asynSetAutoConnectTimeout).
void registerSupport();
// Deletes every record loaded so far (dbFreeRecords), so that a test sees
// only its own; the support stays registered and asyn keeps its ports.
// Only before iocInit.
void deleteRecords();

// While one lives, LeakSanitizer leaves out what this thread allocates.
// For the calls where asyn R4-39 itself leaks: a constructor of asyn's that
// throws keeps what it had allocated (asynPortDriver refusing a port name
// already registered, asynParamClient refusing a parameter name the port
// does not know).  Keep its scope to that one call.  Nothing without the
// sanitizer.
class AsynLeaksAllowed {
public:
    AsynLeaksAllowed();
    ~AsynLeaksAllowed();
    AsynLeaksAllowed(const AsynLeaksAllowed &) = delete;
    AsynLeaksAllowed &operator=(const AsynLeaksAllowed &) = delete;
};

hvsim::Parameter numeric(const std::string &name, unsigned mode, double value, float min, float max,
                         std::uint16_t unit = 2, std::int8_t exp = 0);
hvsim::Parameter onOff(const std::string &name, unsigned mode, bool on,
                       const std::string &onText = "On", const std::string &offText = "Off");
hvsim::Parameter word(const std::string &name, unsigned type, unsigned mode, double value);
hvsim::Property property(const std::string &name, unsigned type, unsigned mode, double number,
                         const std::string &text = "");

// An SY4527 at any address (user admin, password admin) with a few
// properties of every kind and two boards:
//   properties  Name (string RW), SwRelease (string RO), Temp (real RO),
//               TempAlarm (real RW), HvPwSM (uint16 RO), HVClkConf (uint32 RW),
//               ClearAlarm (boolean WO), Odd (int32, mode 3)
//   slot 0      A1536, board parameters BdStatus (RO), HVMax (RO, V), ClkEn
//               (on/off RW), ChStat (channel status RW); two channels with
//               V0Set (RW, V), IMon (RO, uA), Status (RO), Pw (RW), ChToGroup
//               (binary RW)
//   slot 1      empty
//   slot 2      A1834 without channels, board parameter Temp (RO, C)
hvsim::CrateDescription smallCrate();
hvsim::Board board(const std::string &model, std::vector<hvsim::Parameter> parameters,
                   std::vector<std::vector<hvsim::Parameter>> channels);
// A crate with only these properties and boards (nullopt for an empty slot).
hvsim::CrateDescription crateWith(std::vector<hvsim::Property> properties,
                                  std::vector<std::optional<hvsim::Board>> slots = {});

// What a call wrote on standard output and standard error: the library's
// console (epicsStdio), printf, and the error log's lines (flushed first).
struct Console {
    std::string out;
    std::string err;
};

// MorvaneConfig with the console captured.
Console configure(const std::string &port, int systemType = 2, const char *ipAddr = "10.0.0.1",
                  const char *userName = "admin", const char *password = "admin");

// A start-up script run by the real IOC shell (iocshLoad of the text put in
// a file), with its result and console.  The shell echoes each line.
struct ShellRun {
    int status;
    Console console;
};
ShellRun runScript(const std::string &script);
// A script file run by iocshLoad with these macros ("PORT=HV1,...").
ShellRun loadScript(const std::string &path, const std::string &macros);

// The driver asyn has registered under port (nullptr if none, or if the
// port is not a Morvane).
Morvane *driverOf(const std::string &port);

// Waits (at most 10 s of real time, moving a manual driver clock on by a
// second at a time) until the driver's link to its crate is up or down.
bool waitForLink(const Morvane &driver, bool up);

// The crate information file of a port.
std::string infoFilePath(const std::string &port);
std::string readFile(const std::string &path);

// The port's parameters in index order, as "NAME type" texts; those of the
// port's link health (DRV_CONNECTED, DRV_LINK_ERROR, DRV_RECONNECTS), which
// every configured port has, only when asked for.
std::vector<std::string> parameters(const std::string &port, bool withLinkHealth = false);

// Requests by parameter name through asyn's client classes: each connects
// to (port, address), finds the parameter with the driver's drvUserCreate,
// and goes through asyn's queue to the port's thread, as a record's device
// support does.  A name the port does not know throws std::runtime_error
// (the client's constructor refuses it).
struct Result {
    asynStatus status;
    // The asynUser's error message after the request ("" if none).
    std::string error;
};
template <typename T> struct Reply : Result {
    T value;
};
Reply<epicsInt32> readInt32(const std::string &port, const std::string &param, int address = 0);
Result writeInt32(const std::string &port, const std::string &param, epicsInt32 value,
                  int address = 0);
Reply<epicsUInt32> readUInt32Digital(const std::string &port, const std::string &param,
                                     epicsUInt32 mask, int address = 0);
Result writeUInt32Digital(const std::string &port, const std::string &param, epicsUInt32 value,
                          epicsUInt32 mask, int address = 0);
Reply<epicsFloat64> readFloat64(const std::string &port, const std::string &param, int address = 0);
Result writeFloat64(const std::string &port, const std::string &param, epicsFloat64 value,
                    int address = 0);
// The octet requests work on the caller's buffer; value is nActual.
Reply<size_t> readOctet(const std::string &port, const std::string &param, char *buffer,
                        size_t maxChars, int address = 0);
Reply<size_t> writeOctet(const std::string &port, const std::string &param, const char *buffer,
                         size_t maxChars, int address = 0);

// The same requests with a chosen reason (parameter index) instead of a
// name, still through asyn's queue (asyn's synchronous I/O interfaces
// connected without a name lookup): for indexes and addresses that no name
// gives.  Each request connects, sets the reason, runs and disconnects.
class ReasonRequests {
public:
    ReasonRequests(std::string port, int address, int reason);
    Reply<epicsInt32> readInt32() const;
    Result writeInt32(epicsInt32 value) const;
    Reply<epicsUInt32> readUInt32Digital(epicsUInt32 mask) const;
    Result writeUInt32Digital(epicsUInt32 value, epicsUInt32 mask) const;
    Reply<epicsFloat64> readFloat64() const;
    Result writeFloat64(epicsFloat64 value) const;
    Reply<size_t> readOctet(char *buffer, size_t maxChars) const;
    Reply<size_t> writeOctet(const char *buffer, size_t maxChars) const;

private:
    std::string port_;
    int address_;
    int reason_;
};

// An asynUser connected to (port, address) by asyn's manager, for calling
// a driver's methods directly, where asyn itself would not pass a request
// on (an address outside the port's).  Call them with the port locked, as
// asyn's interface layer does.
class PortUser {
public:
    PortUser(const std::string &port, int address);
    ~PortUser();
    PortUser(const PortUser &) = delete;
    PortUser &operator=(const PortUser &) = delete;
    asynUser *get() const { return user_; }

private:
    asynUser *user_;
};

// One trace line as asyn printed it, split into what asyn puts in front of
// the driver's text.
struct TraceLine {
    std::string port;
    int address = 0;
    int reason = 0;
    std::string source;  // "file:line" of the asynPrint
    std::string text;    // the driver's text without its line feed
};

// The trace of one address of a port (-1: the port's own) while it lives:
// asyn's trace file for it is a memory stream, with the time, port and
// source position in front of each line; the file and the info mask are
// put back at the end.  The trace mask is the test's to set
// (asynSetTraceMask); each address of this multi-device port has its own.
class TraceCapture {
public:
    explicit TraceCapture(const std::string &port, int address = 0);
    ~TraceCapture();
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    // The texts, one per trace line.
    std::vector<std::string> lines();
    // The texts of the lines the driver printed about requests (those that
    // begin "Driver 'Morvane', Port "), without those of asyn itself.
    std::vector<std::string> driverLines();
    std::vector<TraceLine> entries();
    // The whole text as asyn wrote it.
    std::string raw();

private:
    asynUser *user_;
    char *buffer_ = nullptr;
    size_t size_ = 0;
    FILE *file_ = nullptr;
    FILE *previousFile_ = nullptr;
    int previousInfoMask_ = 0;
};

// One call of dbLoadRecords, as the driver made it, with its result.
struct LoadCall {
    std::string file;
    std::string macros;
    int status;
};
// Every call since the last clearLoadCalls(); those of the link health
// records only when asked for.
std::vector<LoadCall> loadCalls(bool withLinkHealth = false);
void clearLoadCalls();
// The calls whose macro text binds PARAM=param on port.
std::vector<LoadCall> loadCallsFor(const std::string &port, const std::string &param);

// A record of the database as the loader left it (dbStaticLib), with every
// field as dbGetString shows it ("1 second", "@asyn(HV1,0,1)S00_V0SET").
struct Record {
    std::string type;
    std::string name;
    std::map<std::string, std::string> fields;
};
// Every record, record type by record type in the database's order, each
// type's records in load order; no aliases.  With names given, only those
// fields are read (a large database reads faster).
// The link health records (DRV:CONNECTED:Rd and its kin) only when asked for.
std::vector<Record> records(const std::vector<std::string> &fieldNames = {},
                            bool withLinkHealth = false);
std::optional<Record> findRecord(const std::string &name);
// The text of a record's info tag (nullopt when the record or the tag is not
// there).
std::optional<std::string> infoOf(const std::string &recordName, const std::string &infoName);
// The named fields of a record (those it has).
std::map<std::string, std::string> fieldsOf(const Record &record,
                                            const std::vector<std::string> &names);

}  // namespace drivertest

#endif  // MORVANE_TESTS_DRIVER_SUPPORT_H
