// portLock.h - an asyn port's lock for a scope: one wrapper call and the
// storing of its answer, or the storing and delivery of a batch.
#ifndef MORVANE_PORT_LOCK_H
#define MORVANE_PORT_LOCK_H

#include <asynPortDriver.h>

class PortLock {
public:
    explicit PortLock(asynPortDriver &port) : port_(port) { port_.lock(); }
    ~PortLock() { port_.unlock(); }
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

private:
    asynPortDriver &port_;
};

#endif  // MORVANE_PORT_LOCK_H
