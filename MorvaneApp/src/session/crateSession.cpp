// crateSession.cpp - log-in, log-out and the texts of failed calls.
#include "crateSession.h"

#include <CAENHVWrapper.h>

#include "wrapperText.h"

LoginAnswer logIn(const CrateLogin &login)
{
    // A refused log-in need not write the handle; its error text is then
    // asked for on -1.
    int handle = -1;
    const CAENHVRESULT result = CAENHV_InitSystem(
        static_cast<CAENHV_SYSTEM_TYPE_t>(login.systemType), 0, wrapperText(login.ipAddr),
        wrapperText(login.userName), wrapperText(login.password), &handle);
    LoginAnswer answer;
    answer.result = result;
    answer.handle = result == 0 ? handle : -1;
    answer.errorText = wrapperErrorText(handle);
    return answer;
}

void logOut(int32_t handle)
{
    (void)CAENHV_DeinitSystem(handle);
}

bool isLinkResult(int result)
{
    switch (result) {
    case 4:       // time-out in server communication
    case 5:       // front-end application down
    case 6:       // not yet connected by a log-in
    case 28:      // socket error
    case 29:      // communication error
    case 0x1002:  // not connected
        return true;
    default:
        return false;
    }
}

bool isRefusedLogin(int result)
{
    return result == 0x1004 || result == 0x1007;
}

std::string wrapperErrorText(int32_t handle)
{
    const char *text = CAENHV_GetError(handle);
    return text != nullptr ? std::string(text) : std::string();
}

std::string wrapperResultText(const std::string &leadIn, int32_t handle, int result)
{
    return leadIn + wrapperErrorText(handle) + " (num. " + std::to_string(result) + ")";
}

void throwWrapperError(const std::string &function, int32_t handle, int result)
{
    throw WrapperError(function + " failed: " + wrapperErrorText(handle), result);
}
