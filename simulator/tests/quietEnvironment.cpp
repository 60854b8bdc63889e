// The simulator's tests check exact values and set the noise they test
// themselves: HVSIM_NOISE and HVSIM_NOISE_SEED of the caller's environment
// (say, exported for the demo) are cleared before the simulator's first use,
// which comes in a test, after every static initialiser.
#include <cstdlib>

namespace {

const bool quiet = [] {
    unsetenv("HVSIM_NOISE");
    unsetenv("HVSIM_NOISE_SEED");
    return true;
}();

}  // namespace
