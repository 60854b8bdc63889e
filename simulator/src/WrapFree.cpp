// Every free() of the statically linked code of a test program passes
// through here (-Wl,--wrap=free), so that the simulator can tell which
// of the buffers it handed out were released.
#include <cstdlib>

#include "hvsim/Simulator.h"

extern "C" void __real_free(void *ptr);

extern "C" void __wrap_free(void *ptr)
{
    if (ptr != nullptr) {
        hvsim::noteFreed(ptr);
    }
    __real_free(ptr);
}
