// listCallGate.cpp - the gate in the library's channel list reads.
#include "listCallGate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <CAENHVWrapper.h>

namespace recordstest {
namespace {

constexpr std::chrono::seconds heldWait(10);

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool held = false;
    int slot = -1;
    std::string param;
};

Gate &gate()
{
    static Gate theGate;
    return theGate;
}

// Waits while the call is held, if it is the armed one.
void passGate(int slot, const char *param, unsigned channels)
{
    Gate &g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    if (!g.armed || g.held || slot != g.slot || channels < 2 || g.param != param) {
        return;
    }
    g.held = true;
    g.changed.notify_all();
    g.changed.wait(lock, [&g] { return !g.armed; });
    g.held = false;
}

}  // namespace

void armListCall(int slot, const std::string &param)
{
    Gate &g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.armed = true;
    g.slot = slot;
    g.param = param;
}

bool listCallHeld()
{
    Gate &g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    return g.changed.wait_for(lock, heldWait, [&g] { return g.held; });
}

void releaseListCall()
{
    Gate &g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.armed = false;
    g.changed.notify_all();
}

}  // namespace recordstest

extern "C" CAENHVRESULT __real_CAENHV_GetChParam(int handle, ushort slot, const char *ParName,
                                                 ushort ChNum, const ushort *ChList,
                                                 void *ParValList);

extern "C" CAENHVRESULT __wrap_CAENHV_GetChParam(int handle, ushort slot, const char *ParName,
                                                 ushort ChNum, const ushort *ChList,
                                                 void *ParValList)
{
    recordstest::passGate(slot, ParName, ChNum);
    return __real_CAENHV_GetChParam(handle, slot, ParName, ChNum, ChList, ParValList);
}
