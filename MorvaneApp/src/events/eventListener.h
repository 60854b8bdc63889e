// eventListener.h - the TCP server a port's crate sends its events to: one
// listening socket on the first free port of a range, and the one
// connection it takes, from the crate's address only.
//
// Plain sockets of the operating system; nothing here calls the vendor's
// library.  Not thread-safe but for wake(), which another thread may call
// while accept() waits.
#ifndef MORVANE_EVENT_LISTENER_H
#define MORVANE_EVENT_LISTENER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The local TCP ports event servers may take; first 0: event mode off.
struct EventPorts {
    int first = 0;
    int last = 0;
    bool on() const { return first != 0; }
};

class EventListener {
public:
    EventListener() = default;
    ~EventListener();
    EventListener(const EventListener &) = delete;
    EventListener &operator=(const EventListener &) = delete;

    // Listens on the first port of the range that is free; false, with the
    // reason in problem, when none is.
    bool listen(const EventPorts &ports, std::string &problem);
    uint16_t port() const { return port_; }

    // Waits until a peer of crateAddress (an IPv4 address text) connects,
    // or until expired() says the time is up (it is asked at least every
    // tenth of a second), or until wake().  Other peers are closed and
    // counted.  The connected socket, or -1.
    int accept(const std::string &crateAddress, const std::function<bool()> &expired);
    int refusedPeers() const { return refusedPeers_; }

    // Ends a wait in accept() and the reading of the connection, from any
    // thread (shutdown(): the descriptors stay valid until close()).
    void wake();
    // Closes the connection and the listening socket.
    void close();

private:
    std::atomic<int> listening_{-1};
    std::atomic<int> connection_{-1};
    std::atomic<bool> woken_{false};
    uint16_t port_ = 0;
    int refusedPeers_ = 0;
};

#endif  // MORVANE_EVENT_LISTENER_H
