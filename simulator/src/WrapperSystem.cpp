// The wrapper's log-in, error texts, system properties and crate map.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "Buffers.h"
#include "EventLink.h"
#include "CAENHVWrapper.h"
#include "Lookup.h"
#include "Reboot.h"
#include "SerialNumbers.h"
#include "Serve.h"
#include "Values.h"

using namespace hvsim;
using namespace hvsim::detail;

namespace {

// Serves log-in and log-out, error texts, system properties and the crate map. Log-in and log-out
// do their own locking: they wait for the link, take the mutex, catch up, record the call, and
// then let logIn() or logOut() decide. A handle is an index into the state's sessions, and each
// session points to its crate by index. The other calls, apart from CAENHV_GetError, go through
// serve() with a lambda that works on the crate. Error texts are kept per handle, with one shared
// text for log-ins that gave no handle.
Request request(const char *function, int handle)
{
    Request r;
    r.call.function = function;
    r.call.handle = handle;
    return r;
}

// The crate answering at an address: the one with that address, else one
// that answers at any address.
std::optional<std::size_t> crateAtAddress(const State &s, const std::string &address)
{
    for (std::size_t i = 0; i < s.crates.size(); ++i) {
        if (s.crates[i].description.address == address) {
            return i;
        }
    }
    for (std::size_t i = 0; i < s.crates.size(); ++i) {
        if (s.crates[i].description.address.empty()) {
            return i;
        }
    }
    return std::nullopt;
}

// What a refused user name or password answers: the SY4527 and SY5527 say
// which it was, the older systems only that the log-in failed.  The wrapper
// speaks the protocol of the system type it is given, so that type decides.
int refusedCredentials(int systemType)
{
    return systemType == SY4527 || systemType == SY5527 ? resultUserPasswordFailed
                                                        : resultLoginFailed;
}

// With the mutex held: the answer to a log-in; on success `handle` is set.
Answer logIn(State &s, const Request &r, int &handle)
{
    const Call &call = r.call;
    if (!s.loadError.empty()) {
        return refuse(resultSysError, s.loadError);
    }
    if (call.linkType != LINKTYPE_TCPIP) {
        return refuse(resultLinkNotSupported,
                      std::to_string(call.linkType) + " (0 is TCP/IP)");
    }
    if (call.systemType < 0 || call.systemType > 3) {
        return refuse(resultInvalidParameter, "system type " + std::to_string(call.systemType) +
                                                  " (the simulator serves 0 to 3)");
    }
    // A host that does not answer: the wrapper's TCP connection is never
    // made, which it reports as a socket error.  A time-out (4) is for a
    // server that was reached and then did not reply.
    const std::optional<std::size_t> index = crateAtAddress(s, call.address);
    if (!index || !answering(s, s.crates[*index])) {
        return refuse(resultSocketError);
    }
    CrateState &crate = s.crates[*index];
    if (const Fault *fault = takeFault(crate, r)) {
        return answerOf(*fault);
    }
    if (call.user != crate.description.user || call.password != crate.description.password) {
        return refuse(refusedCredentials(call.systemType));
    }
    handle = static_cast<int>(s.sessions.size());
    Session opened;
    opened.crateIndex = *index;
    opened.systemType = call.systemType;
    s.sessions.push_back(std::move(opened));
    return {};
}

// With the mutex held: the session ends, its subscriptions and its event
// connection with it.
void release(State &s, Session &session)
{
    session.status = SessionStatus::released;
    session.subscriptions.clear();
    closeEventLink(s, session);
}

// With the mutex held: the answer to a log-out.  The session is released
// unless a fault answers: also when the crate does not answer (the request
// times out, the crate drops the session on its own later), and at once,
// successfully, when a reboot has ended it already and there is nobody to
// tell.
Answer logOut(State &s, Session &session, const Request &r)
{
    if (session.status == SessionStatus::lost) {
        release(s, session);
        return {};
    }
    CrateState &crate = s.crates[session.crateIndex];
    if (!answering(s, crate)) {
        release(s, session);
        return refuse(resultTimeError);
    }
    if (const Fault *fault = takeFault(crate, r)) {
        return answerOf(*fault);
    }
    release(s, session);
    return {};
}

}  // namespace

extern "C" {

CAENHVRESULT CAENHV_InitSystem(CAENHV_SYSTEM_TYPE_t system, int LinkType, void *Arg,
                               const char *UserName, const char *Passwd, int *handle)
{
    Request r = request("CAENHV_InitSystem", -1);
    r.call.systemType = static_cast<int>(system);
    r.call.linkType = LinkType;
    if (LinkType == LINKTYPE_TCPIP) {
        r.call.address = textOf(static_cast<const char *>(Arg));
    }
    r.call.user = textOf(UserName);
    r.call.password = textOf(Passwd);

    State &s = state();
    waitForTheLink(s);
    std::lock_guard<std::mutex> lock(s.mutex);
    catchUp(s);
    record(s, r.call);
    if (handle == nullptr || (LinkType == LINKTYPE_TCPIP && Arg == nullptr)) {
        const Answer refusal = refuse(resultInvalidParameter, "missing address or handle argument");
        setText(s.loginError, refusal.text);
        return refusal.result;
    }
    int newHandle = -1;
    const Answer answer = logIn(s, r, newHandle);
    if (answer.result != resultOk) {
        setText(s.loginError, answer.text);
        return answer.result;
    }
    setHandleText(s, newHandle, answer.text);
    *handle = newHandle;
    return resultOk;
}

CAENHVRESULT CAENHV_DeinitSystem(int handle)
{
    const Request r = request("CAENHV_DeinitSystem", handle);
    State &s = state();
    waitForTheLink(s);
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        catchUp(s);
        record(s, r.call);
        Session *known = session(s, handle);
        if (known == nullptr) {
            return resultNotLoggedIn;
        }
        answer = logOut(s, *known, r);
        setHandleText(s, handle, answer.text);
    }
    joinEndedSenders();
    return answer.result;
}

char *CAENHV_GetError(int handle)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    catchUp(s);
    if (session(s, handle) != nullptr) {
        // The pointer leads into the simulator's own storage, unlike the list buffers of the other
        // calls, so the caller must not free it.
        return s.errorTexts[static_cast<std::size_t>(handle)].data();
    }
    // This text is shared by all failed log-ins, and the next failure overwrites it. A successful
    // log-in does not clear it.
    return s.loginError.data();
}

// Not a call on a crate: it is not recorded, waits for no link and knows no
// faults.  The text never changes.
char *CAENHVLibSwRel(void)
{
    static char release[] = HVSIM_LIB_SW_REL;
    return release;
}

CAENHVRESULT CAENHV_GetSysPropList(int handle, ushort *NumProp, char **PropNameList)
{
    return serve(request("CAENHV_GetSysPropList", handle), [&](CrateState &crate) {
        if (NumProp == nullptr || PropNameList == nullptr) {
            return refuse(resultInvalidParameter, "missing count or list argument");
        }
        std::vector<std::string> names;
        for (const Property &property : crate.description.properties) {
            names.push_back(property.name);
        }
        return answerNameList(crate, "CAENHV_GetSysPropList", names, NumProp, PropNameList);
    });
}

CAENHVRESULT CAENHV_GetSysPropInfo(int handle, const char *PropName, unsigned *PropMode,
                                   unsigned *PropType)
{
    Request r = request("CAENHV_GetSysPropInfo", handle);
    r.call.property = textOf(PropName);
    return serve(std::move(r), [&](CrateState &crate) {
        const Property *property = findProperty(crate.description.properties, PropName);
        // The name is judged before the pointers, so an unknown property is reported as such even
        // when the mode or type argument is null.
        if (property == nullptr) {
            return refuse(resultPropNotFound);
        }
        if (PropMode == nullptr || PropType == nullptr) {
            return refuse(resultInvalidParameter, "missing mode or type argument");
        }
        *PropMode = property->mode;
        *PropType = property->type;
        return Answer{};
    });
}

CAENHVRESULT CAENHV_GetSysProp(int handle, const char *PropName, void *Result)
{
    Request r = request("CAENHV_GetSysProp", handle);
    r.call.property = textOf(PropName);
    return serve(std::move(r), [&](CrateState &crate) {
        const Property *property = findProperty(crate.description.properties, PropName);
        if (property == nullptr) {
            return refuse(resultPropNotFound);
        }
        // A write-only property is refused before `Result` is looked at.
        if (property->mode == modeWO) {
            return refuse(resultNotGettable);
        }
        if (Result == nullptr) {
            return refuse(resultInvalidParameter, "no place for the value");
        }
        putPropertyValue(*property, Result);
        return Answer{};
    });
}

CAENHVRESULT CAENHV_SetSysProp(int handle, const char *PropName, void *Set)
{
    Request r = request("CAENHV_SetSysProp", handle);
    r.call.property = textOf(PropName);
    auto describe = [&](CrateState &crate, Call &call) {
        const Property *property = findProperty(crate.description.properties, PropName);
        // The mode is not tested here, so the value sent to a read-only property is described as
        // well. takePropertyValue() returns a new Property, and the crate's own one is not changed
        // by describing it.
        if (property != nullptr && Set != nullptr) {
            call.value = formatPropertyValue(takePropertyValue(*property, Set));
            call.textValue = property->type == propString;
        }
    };
    return serve(std::move(r), describe, [&](CrateState &crate) {
        Property *property = findProperty(crate.description.properties, PropName);
        if (property == nullptr) {
            return refuse(resultPropNotFound);
        }
        // The crate's property is replaced only after name, mode and pointer have passed, so a
        // refused call leaves it as it was.
        if (property->mode == modeRO) {
            return refuse(resultNotSettable);
        }
        if (Set == nullptr) {
            return refuse(resultInvalidParameter, "no value given");
        }
        *property = takePropertyValue(*property, Set);
        return Answer{};
    });
}

// SerialNumber is the type the header declares (ushort or unsigned int).
CAENHVRESULT CAENHV_GetCrateMap(int handle, ushort *NrOfSlot, ushort **NrofChList,
                                char **ModelList, char **DescriptionList,
                                SerialNumber **SerNumList, uchar **FmwRelMinList,
                                uchar **FmwRelMaxList)
{
    return serve(request("CAENHV_GetCrateMap", handle), [&](CrateState &crate) {
        if (NrOfSlot == nullptr || NrofChList == nullptr || ModelList == nullptr ||
            DescriptionList == nullptr || SerNumList == nullptr || FmwRelMinList == nullptr ||
            FmwRelMaxList == nullptr) {
            return refuse(resultInvalidParameter, "missing list argument");
        }
        const auto &slots = crate.description.slots;
        std::string models, descriptions;
        for (const auto &board : slots) {
            models += (board ? board->model : std::string()) + '\0';
            descriptions += (board ? board->description : std::string()) + '\0';
        }
        auto *channels = static_cast<ushort *>(allocateBuffer(slots.size() * sizeof(ushort)));
        auto *modelTexts = static_cast<char *>(allocateBuffer(models.size()));
        auto *descriptionTexts = static_cast<char *>(allocateBuffer(descriptions.size()));
        auto *serials =
            static_cast<SerialNumber *>(allocateBuffer(slots.size() * sizeof(SerialNumber)));
        auto *minors = static_cast<uchar *>(allocateBuffer(slots.size()));
        auto *majors = static_cast<uchar *>(allocateBuffer(slots.size()));
        void *const buffers[] = {channels, modelTexts, descriptionTexts, serials, minors, majors};
        if (std::find(std::begin(buffers), std::end(buffers), nullptr) != std::end(buffers)) {
            for (void *buffer : buffers) {
                releaseBuffer(buffer);
            }
            return refuse(resultMemoryFault);
        }
        std::memcpy(modelTexts, models.data(), models.size());
        std::memcpy(descriptionTexts, descriptions.data(), descriptions.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i]) {
                channels[i] = static_cast<ushort>(slots[i]->channels.size());
                // Served crates hold servable serial numbers only (useCrates).
                serials[i] = static_cast<SerialNumber>(slots[i]->serial);
                minors[i] = slots[i]->fwMinor;
                majors[i] = slots[i]->fwMajor;
            }
        }
        *NrOfSlot = static_cast<ushort>(slots.size());
        *NrofChList = channels;
        *ModelList = modelTexts;
        *DescriptionList = descriptionTexts;
        *SerNumList = serials;
        *FmwRelMinList = minors;
        *FmwRelMaxList = majors;
        return Answer{};
    });
}

}  // extern "C"
