// The client's side of an event connection for the simulator's tests: a
// listener on a free port of 127.0.0.1 (within a short, as the wrapper's
// Port is), the connection the crate makes to it, and the batches read from
// that connection with CAENHV_GetEventData.
#ifndef EVENT_STREAM_H
#define EVENT_STREAM_H

#include <string>
#include <vector>

#include "CAENHVWrapper.h"

// A TCP server on 127.0.0.1 at a free port from 20000 up.
class Listener {
public:
    Listener();
    ~Listener();
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    short port() const { return port_; }
    // The next connection within the time-out, or -1.
    int accept(int timeoutMs = 5000);

private:
    int fd_ = -1;
    short port_ = 0;
};

// One batch as CAENHV_GetEventData handed it out, copied, the batch released.
struct Batch {
    int result = -1;
    CAENHV_SYSTEMSTATUS_t status{};
    std::vector<CAENHVEVENT_TYPE_t> events;
};

// Waits up to the time-out for the socket to have data (or close), then reads
// one batch; result -1 when nothing came in time.
Batch readBatch(int sck, int timeoutMs = 5000);

// A socket's descriptor, closed with the object.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket();
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return fd_; }
    void close();
    void reset(int fd)
    {
        close();
        fd_ = fd;
    }

private:
    int fd_;
};

// The names of the events of a batch: "PARAMETER 0/2/VMon", "KEEPALIVE".
std::vector<std::string> describe(const Batch &batch);

// Subscription calls as a client makes them; the codes come back in `codes`.
int subscribeChannel(int handle, short port, int slot, int channel, const std::string &names,
                     std::vector<int> &codes);
int subscribeBoard(int handle, short port, int slot, const std::string &names,
                   std::vector<int> &codes);
int subscribeSystem(int handle, short port, const std::string &names, std::vector<int> &codes);

#endif  // EVENT_STREAM_H
