// The wrapper's event subscriptions (SY4527 and SY5527): the items a
// session subscribes, and the crate's connection to the client's event port
// on the first that succeeds.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "CAENHVWrapper.h"
#include "EventBatches.h"
#include "EventLink.h"
#include "Lookup.h"
#include "Serve.h"

using namespace hvsim;
using namespace hvsim::detail;

namespace {

// The most names one call takes, and the longest list of them.
constexpr unsigned maxNames = 128;
constexpr std::size_t maxNameList = 4096;

enum class Items { system, board, channel };

struct Target {
    Items kind = Items::system;
    int port = 0;
    int slot = -1, channel = -1;
    const char *names = nullptr;
    unsigned count = 0;
    char *codes = nullptr;
};

Request request(const char *function, int handle, const Target &target)
{
    Request r;
    r.call.function = function;
    r.call.handle = handle;
    r.call.port = target.port;
    if (target.kind != Items::system) {
        r.call.slot = target.slot;
        r.call.slots = {target.slot};
    }
    if (target.kind == Items::channel) {
        r.call.channel = target.channel;
        r.call.channels = {target.channel};
    }
    r.call.parameter = target.names == nullptr ? "" : std::string(target.names, strnlen(target.names, maxNameList + 1));
    r.call.count = static_cast<int>(target.count);
    return r;
}

bool eventsAvailable(const Session &session, const CrateState &crate)
{
    const auto modern = [](int type) { return type == SY4527 || type == SY5527; };
    return modern(session.systemType) && modern(crate.description.systemType);
}

// The names of the list, or the refusal.
std::optional<Answer> splitNames(const Target &target, std::vector<std::string> &names)
{
    if (target.names == nullptr || target.codes == nullptr) {
        return refuse(resultInvalidParameter, "missing name list or result code list");
    }
    if (target.count == 0 || target.count > maxNames) {
        return refuse(resultInvalidParameter, std::to_string(target.count) +
                                                  " names (1 to " + std::to_string(maxNames) +
                                                  " in one call)");
    }
    const std::size_t length = strnlen(target.names, maxNameList + 1);
    if (length > maxNameList) {
        return refuse(resultInvalidParameter,
                      "a name list longer than " + std::to_string(maxNameList) + " characters");
    }
    std::string list(target.names, length);
    std::size_t from = 0;
    while (true) {
        const std::size_t colon = list.find(':', from);
        names.push_back(list.substr(from, colon == std::string::npos ? colon : colon - from));
        if (colon == std::string::npos) {
            break;
        }
        from = colon + 1;
    }
    if (names.size() != target.count) {
        return refuse(resultInvalidParameter, "the list holds " + std::to_string(names.size()) +
                                                  " names, not " + std::to_string(target.count));
    }
    return std::nullopt;
}

std::optional<Answer> refusedTarget(CrateState &crate, const Target &target)
{
    if (target.port <= 0) {
        return refuse(resultInvalidParameter,
                      "event port " + std::to_string(target.port) + " (1 to 32767)");
    }
    if (target.kind == Items::system) {
        return std::nullopt;
    }
    Board *board = findBoard(crate.description, target.slot);
    if (board == nullptr) {
        return refuse(resultSlotNotPresent);
    }
    if (target.kind == Items::channel && findChannel(*board, target.channel) == nullptr) {
        return refuse(resultInvalidParameter, "no channel " + std::to_string(target.channel) +
                                                  " in slot " + std::to_string(target.slot));
    }
    return std::nullopt;
}

ItemKey keyOf(const Target &target, const std::string &name)
{
    ItemKey key;
    key.board = target.kind == Items::system ? -1 : target.slot;
    key.channel = target.kind == Items::channel ? target.channel : -1;
    key.name = name;
    return key;
}

Answer subscribe(State &s, Session &session, int handle, CrateState &crate, const Target &target)
{
    if (!eventsAvailable(session, crate)) {
        return refuse(resultFunctionNotAvailable, "no event mode on an SY1527 or SY2527");
    }
    std::vector<std::string> names;
    if (auto refusal = splitNames(target, names)) {
        return *refusal;
    }
    if (auto refusal = refusedTarget(crate, target)) {
        return *refusal;
    }
    if (session.events && session.events->port != target.port) {
        return refuse(resultInvalidParameter,
                      "the session's events go to port " + std::to_string(session.events->port));
    }
    if (target.kind == Items::channel) {
        bringUpToDate(s, crate, target.slot, {target.channel});
    }
    const Clock::Time now = s.clock.now();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ItemKey key = keyOf(target, names[i]);
        target.codes[i] = subscriptionCode(crate.description, key);
        if (target.codes[i] == 0 && session.subscriptions.count(key) == 0) {
            Subscribed &item = session.subscriptions[key];
            item.ordinal = session.subscribedCount++;
            takeBaseline(crate, key, item, now);
        }
    }
    if (!session.events && !session.subscriptions.empty()) {
        openEventLink(s, session, handle, target.port);
    }
    return {};
}

Answer unsubscribe(Session &session, CrateState &crate, const Target &target)
{
    if (!eventsAvailable(session, crate)) {
        return refuse(resultFunctionNotAvailable, "no event mode on an SY1527 or SY2527");
    }
    std::vector<std::string> names;
    if (auto refusal = splitNames(target, names)) {
        return *refusal;
    }
    if (auto refusal = refusedTarget(crate, target)) {
        return *refusal;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ItemKey key = keyOf(target, names[i]);
        const char code = subscriptionCode(crate.description, key);
        if (code == codeNoSuchItem) {
            target.codes[i] = code;
        } else {
            target.codes[i] = session.subscriptions.erase(key) == 1 ? 0 : codeNotSubscribed;
        }
    }
    return {};
}

// Like serve(), with one wait for the link whatever the number of names, and
// the senders that ended joined after.
int serveEvents(const char *function, int handle, const Target &target, bool subscribing)
{
    State &s = state();
    waitForTheLink(s);
    int result = resultOk;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        catchUp(s);
        result = serveLocked(s, request(function, handle, target), [](CrateState &, Call &) {},
                             [&](CrateState &crate) {
                                 Session &session = *detail::session(s, handle);
                                 return subscribing ? subscribe(s, session, handle, crate, target)
                                                    : unsubscribe(session, crate, target);
                             });
    }
    joinEndedSenders();
    return result;
}

Target systemTarget(short port, const char *names, unsigned count, char *codes)
{
    Target target;
    target.kind = Items::system;
    target.port = port;
    target.names = names;
    target.count = count;
    target.codes = codes;
    return target;
}

Target boardTarget(short port, unsigned short slot, const char *names, unsigned count,
                   char *codes)
{
    Target target = systemTarget(port, names, count, codes);
    target.kind = Items::board;
    target.slot = slot;
    return target;
}

Target channelTarget(short port, unsigned short slot, unsigned short channel, const char *names,
                     unsigned count, char *codes)
{
    Target target = boardTarget(port, slot, names, count, codes);
    target.kind = Items::channel;
    target.channel = channel;
    return target;
}

}  // namespace

extern "C" {

CAENHVRESULT CAENHV_SubscribeSystemParams(int handle, short Port, const char *paramNameList,
                                          unsigned int paramNum, char *listOfResultCodes)
{
    return serveEvents("CAENHV_SubscribeSystemParams", handle,
                       systemTarget(Port, paramNameList, paramNum, listOfResultCodes), true);
}

CAENHVRESULT CAENHV_SubscribeBoardParams(int handle, short Port, const unsigned short slotIndex,
                                         const char *paramNameList, unsigned int paramNum,
                                         char *listOfResultCodes)
{
    return serveEvents("CAENHV_SubscribeBoardParams", handle,
                       boardTarget(Port, slotIndex, paramNameList, paramNum, listOfResultCodes),
                       true);
}

CAENHVRESULT CAENHV_SubscribeChannelParams(int handle, short Port,
                                           const unsigned short slotIndex,
                                           const unsigned short chanIndex,
                                           const char *paramNameList, unsigned int paramNum,
                                           char *listOfResultCodes)
{
    return serveEvents(
        "CAENHV_SubscribeChannelParams", handle,
        channelTarget(Port, slotIndex, chanIndex, paramNameList, paramNum, listOfResultCodes),
        true);
}

CAENHVRESULT CAENHV_UnSubscribeSystemParams(int handle, short Port, const char *paramNameList,
                                            unsigned int paramNum, char *listOfResultCodes)
{
    return serveEvents("CAENHV_UnSubscribeSystemParams", handle,
                       systemTarget(Port, paramNameList, paramNum, listOfResultCodes), false);
}

CAENHVRESULT CAENHV_UnSubscribeBoardParams(int handle, short Port,
                                           const unsigned short slotIndex,
                                           const char *paramNameList, unsigned int paramNum,
                                           char *listOfResultCodes)
{
    return serveEvents("CAENHV_UnSubscribeBoardParams", handle,
                       boardTarget(Port, slotIndex, paramNameList, paramNum, listOfResultCodes),
                       false);
}

CAENHVRESULT CAENHV_UnSubscribeChannelParams(int handle, short Port,
                                             const unsigned short slotIndex,
                                             const unsigned short chanIndex,
                                             const char *paramNameList, unsigned int paramNum,
                                             char *listOfResultCodes)
{
    return serveEvents(
        "CAENHV_UnSubscribeChannelParams", handle,
        channelTarget(Port, slotIndex, chanIndex, paramNameList, paramNum, listOfResultCodes),
        false);
}

}  // extern "C"
