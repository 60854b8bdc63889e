// benchCrates.h - what the benchmarks share: full-size simulated crates,
// the discovery made straight on the wrapper (the cost the library cannot
// avoid), configuration with the console silenced, and memory readings.
#ifndef MORVANE_BENCH_CRATES_H
#define MORVANE_BENCH_CRATES_H

#include <cstddef>
#include <string>
#include <vector>

#include "hvsim/Simulator.h"

class Morvane;

namespace bench {

// Channels per board and parameters per channel of every benchmark crate.
constexpr int channelsPerBoard = 48;
constexpr int parametersPerChannel = 17;

// An SY4527 with 16 slots, the first `boards` of them holding a 48-channel
// board: the 18 system properties of the simulator's default crate, 3 board
// parameters served by the library (and one enumeration it skips), 17
// parameters per channel (10 numeric, 3 on/off, a status word, 3 binary).
// An empty address answers at any address.
hvsim::CrateDescription benchCrate(int boards, const std::string &address = "");

// Parameters the library publishes for such a crate.
std::size_t parameterCount(const hvsim::CrateDescription &crate);

// "10.0.1.<n>" for crate n of several (n from 1).
std::string crateAddress(int n);

// The wrapper calls a configuration of the crate at `address` makes, in the
// same order and with the same arguments, made straight on the simulator:
// log-in, property list, crate map, every board's and channel's parameter
// discovery, then the value reads of the crate information file.  Returns
// the number of wrapper calls made (error-text queries included).
std::size_t discoverDirectly(const std::string &address);

// A port name used by no earlier configuration of this process.
std::string newPortName(const std::string &stem);

// Standard output and error go to /dev/null while it lives.
class QuietConsole {
public:
    QuietConsole();
    ~QuietConsole();
    QuietConsole(const QuietConsole &) = delete;
    QuietConsole &operator=(const QuietConsole &) = delete;

private:
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// MorvaneConfig with standard output and error sent to /dev/null.  Returns
// the driver, or nullptr with `error` set when the port was not configured.
Morvane *configureQuietly(const std::string &port, const std::string &address, std::string &error);

// Removes the crate information file that the port's configuration wrote.
void removeCrateInfoFile(const std::string &port);

// Memory of the process: resident set (from /proc/self/statm) and heap in
// use (mallinfo2), after returning free heap pages to the system.
struct MemoryUse {
    std::size_t residentBytes = 0;
    std::size_t heapBytes = 0;
};
MemoryUse memoryUse();

}  // namespace bench

#endif  // MORVANE_BENCH_CRATES_H
