// listCallGate.h - holds one channel list read of the poller until the test
// lets it go on, so that a test can make a request while the read is under
// way.  The program links with -Wl,--wrap=CAENHV_GetChParam: the library's
// calls pass through the gate to the simulator.
#ifndef RECORDSTEST_LIST_CALL_GATE_H
#define RECORDSTEST_LIST_CALL_GATE_H

#include <string>

namespace recordstest {

// The next CAENHV_GetChParam of param on slot over more than one channel
// waits, before it reaches the simulator, until releaseListCall().
void armListCall(int slot, const std::string &param);
// Waits (at most 10 s) until the armed call waits; false if it did not come.
bool listCallHeld();
// Lets the held call go on; the gate is unarmed.
void releaseListCall();

}  // namespace recordstest

#endif  // RECORDSTEST_LIST_CALL_GATE_H
