// crateSession.h - the session with a crate: log-in, log-out, the wrapper
// handle it gives (crateHandle.h, renewed in place after a new log-in), and
// the text of a wrapper call that failed on it.
//
// Every call into the vendor's library goes through this folder: this unit
// for the session, wrapperCalls.h for the items, crateMap.h and listReads.h
// for the crate map and the list reads.  Calls on one handle are made one at
// a time: the port's lock serializes them.
#ifndef MORVANE_CRATE_SESSION_H
#define MORVANE_CRATE_SESSION_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "crateHandle.h"

// What a log-in needs.  The password goes to the wrapper only.
struct CrateLogin {
    int32_t systemType = 0;
    std::string ipAddr;
    std::string userName;
    std::string password;
};

// How a log-in ended: the wrapper's result, the new session's handle (-1
// when refused) and the wrapper's text for the result.
struct LoginAnswer {
    int result = 0;
    int32_t handle = -1;
    std::string errorText;
};

// One CAENHV_InitSystem.
LoginAnswer logIn(const CrateLogin &login);
// One CAENHV_DeinitSystem; its result is of no use to anyone.
void logOut(int32_t handle);

// The wrapper's results that say the link or the session is gone: time-out,
// front end down, not logged in, socket or communication error, not connected.
bool isLinkResult(int result);
// A log-in the crate refused for its user name or password.
bool isRefusedLogin(int result);

// A wrapper call that failed: its text, and the wrapper's result code.
class WrapperError : public std::runtime_error {
public:
    WrapperError(const std::string &text, int result) : std::runtime_error(text), result_(result) {}
    int result() const { return result_; }

private:
    int result_;
};

// The wrapper's text for the last result on a handle ("" if it has none).
std::string wrapperErrorText(int32_t handle);

// "<leadIn><wrapper text for handle> (num. <result>)": what a discovery step
// prints about its call.
std::string wrapperResultText(const std::string &leadIn, int32_t handle, int result);

// Throws WrapperError("<function> failed: <wrapper text for handle>", result).
[[noreturn]] void throwWrapperError(const std::string &function, int32_t handle, int result);

#endif  // MORVANE_CRATE_SESSION_H
