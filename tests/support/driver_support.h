// driver_support.h - helpers of the port driver tests: small simulated
// crates, configuration with the console captured, the trace lines and the
// record loader's calls.
#ifndef MORVANE_TESTS_DRIVER_SUPPORT_H
#define MORVANE_TESTS_DRIVER_SUPPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "drvMorvane.h"
#include "hvsim/Simulator.h"

namespace drivertest {

// Ports stay registered for the life of the process: every test takes a
// name no other test and no other test process uses.
std::string uniquePort(const std::string &stem);

// Runs asyn's and the driver's registrars once, as the IOC does at start.
void registerSupport();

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

struct Console {
    std::string out;
    std::string err;
};

// MorvaneConfig with standard output and error captured.
Console configure(const std::string &port, int systemType = 2, const char *ipAddr = "10.0.0.1",
                  const char *userName = "admin", const char *password = "admin");

// A start-up script run through the IOC shell, with its result and console.
struct ShellRun {
    int status;
    Console console;
};
ShellRun runScript(const std::string &script);

// The driver registered under port (nullptr if none).
Morvane *driverOf(const std::string &port);

// The crate information file of a port.
std::string infoFilePath(const std::string &port);
std::string readFile(const std::string &path);

// The port's parameters in index order, as "NAME type" texts.
std::vector<std::string> parameters(const std::string &port);

// The trace lines written while it lives, each without what the trace
// facility puts in front of the driver's text (time, port, source position).
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    std::vector<std::string> lines();
    // The whole text, with what the trace facility adds.
    std::string raw();

private:
    char *buffer_ = nullptr;
    size_t size_ = 0;
    FILE *file_ = nullptr;
};

// One call of dbLoadRecords, as the driver made it.
struct LoadCall {
    std::string file;
    std::string macros;
};
// Every call since the last clearLoadCalls().
std::vector<LoadCall> loadCalls();
void clearLoadCalls();
// The calls whose macro text binds PARAM=param on port.
std::vector<LoadCall> loadCallsFor(const std::string &port, const std::string &param);

}  // namespace drivertest

#endif  // MORVANE_TESTS_DRIVER_SUPPORT_H
