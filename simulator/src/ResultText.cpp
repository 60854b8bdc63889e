// The texts CAENHV_GetError gives with the vendor's result codes.
#include <map>
#include <string>

#include "hvsim/Simulator.h"

namespace hvsim {

// Looks the code up in a fixed table and gives the text by value, so the caller owns its copy. It
// needs no lock, as the table is not changed once built. serveCrates uses it too, for the log-in
// error text that stands before any log-in has failed.
std::string resultText(int result)
{
    // Built on the first call, which the language makes safe for several threads at once, and
    // never deleted, so calls made while the program is ending still find it. A map keeps the
    // first entry for a key, so a second line with the same code would have no effect.
    static const auto *const texts = new std::map<int, std::string>{
        {resultOk, "Command successful"},
        {resultSysError, "System error"},
        {resultWriteError, "Write error"},
        {resultReadError, "Read error"},
        {resultTimeError, "Time-out in server communication"},
        {resultDown, "Front-end application down"},
        {resultNotLoggedIn, "Not yet connected by a log-in"},
        {resultSlotNotPresent, "Slot not present"},
        {resultNoSerial, "RS232 not implemented"},
        {resultMemoryFault, "Memory fault"},
        {resultOutOfRange, "Value out of range"},
        {resultExecNotImpl, "Execute command not implemented"},
        {resultGetPropNotImpl, "Get property not implemented"},
        {resultSetPropNotImpl, "Set property not implemented"},
        {resultPropNotFound, "Property not found"},
        {resultExecNotFound, "Execute command not found"},
        {resultNotSysProp, "Not a system property"},
        {resultNotGettable, "Not gettable"},
        {resultNotSettable, "Not settable"},
        {resultNotExecutable, "No execute command"},
        {resultConfigChanged, "Device configuration changed"},
        {resultParPropNotFound, "Property of parameter not found"},
        {resultParNotFound, "Parameter not found"},
        {resultNoData, "No data present"},
        {resultDeviceAlreadyOpen, "Device already open"},
        {resultTooManyDevicesOpen, "Too many devices open"},
        {resultInvalidParameter, "Function parameter not valid"},
        {resultFunctionNotAvailable, "Function not available for the device"},
        {resultSocketError, "Socket error"},
        {resultCommunicationError, "Communication error"},
        {resultNotYetImplemented, "Not yet implemented"},
        {resultAlreadyConnected, "Already connected"},
        {resultNotConnected, "Not connected"},
        {resultOsError, "Operating system error"},
        {resultLoginFailed, "Login failed"},
        {resultLogoutFailed, "Logout failed"},
        {resultLinkNotSupported, "Link type not supported"},
        {resultUserPasswordFailed, "Login failed: wrong user name or password"},
    };
    // find is used rather than operator[], which would insert an empty text and does not compile
    // on a const map.
    const auto found = texts->find(result);
    // A code without an entry still gives a readable text: if 12345 is not listed, the result is
    // "Error 12345".
    return found != texts->end() ? found->second : "Error " + std::to_string(result);
}

}  // namespace hvsim
