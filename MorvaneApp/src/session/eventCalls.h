// eventCalls.h - the wrapper's event mode: subscriptions of items to a TCP
// port of the client's, and the batches of events the crate sends to it.
//
// The subscription calls are calls on the handle, made one at a time like
// the others (the port's lock).  readEventBatch reads the accepted event
// socket, not the handle: it runs on the event thread beside the handle's
// calls.  Every batch the wrapper hands out is released here, whatever it
// holds.
#ifndef MORVANE_EVENT_CALLS_H
#define MORVANE_EVENT_CALLS_H

#include <cstdint>
#include <string>
#include <vector>

// Whose items one subscription call names: the system properties, one
// board's parameters or one channel's parameters.
struct SubscriptionTarget {
    enum class Scope { system, board, channel } scope = Scope::system;
    uint16_t slot = 0;
    uint16_t channel = 0;
};

// How a subscription call ended: the wrapper's result and, when it is 0,
// one code per name (0: subscribed; any other value refuses that name, and
// is no CAENHVRESULT).
struct SubscriptionAnswer {
    int result = 0;
    std::vector<int> codes;
};

// CAENHV_Subscribe{System,Board,Channel}Params (subscribe) or
// CAENHV_UnSubscribe...: the names of one target, joined by ':', for the
// event server on tcpPort.
SubscriptionAnswer subscribeItems(int32_t handle, uint16_t tcpPort,
                                  const SubscriptionTarget &target,
                                  const std::vector<std::string> &names, bool subscribe);

// One event of a batch, copied out of the wrapper's buffer.  Its texts end
// at their first NUL or at their field's end.
struct CrateEvent {
    enum class Type { parameter, alarm, keepalive, transferMode, unknown } type = Type::unknown;
    int board = 0;
    int channel = 0;
    std::string item;
    // The field held no NUL: a garbled event.
    bool itemCut = false;
    float floatValue = 0;
    int32_t intValue = 0;
    std::string text;
};

// One CAENHV_GetEventData on the event socket, the batch copied and
// released.  A result other than 0 means the connection is lost.
struct EventBatch {
    int result = 0;
    std::vector<CrateEvent> events;
    // The wrapper counted events but handed out no buffer.
    bool garbled = false;
};
EventBatch readEventBatch(int eventSocket);

// The system types whose crates can send events (SY4527, SY5527).
bool sendsEvents(int32_t systemType);

#endif  // MORVANE_EVENT_CALLS_H
