// portRequests.h - requests chosen by the fuzz input on one configured
// port, made as asyn's synchronous clients make them: an asynUser connected
// to (port, address), the port locked through asyn's queue, the call
// through the port's asyn interface, which takes the driver's lock.
#ifndef MORVANE_FUZZ_PORT_REQUESTS_H
#define MORVANE_FUZZ_PORT_REQUESTS_H

#include <map>
#include <string>
#include <vector>

#include <asynDriver.h>

#include "byteReader.h"

namespace cratefuzz {

class PortRequests {
public:
    // Connects a user to each address a request may name, inside the port's
    // three and outside, each with its trace going nowhere; made before the
    // IOC starts, so that the records' own trace lines go nowhere as well.
    // addressCount, parameterCount and configured: what the port has, for
    // the reasons to pick and for what a request may answer.
    PortRequests(const std::string &port, int addressCount, int parameterCount, bool configured);
    // Leaves the port without trace output and releases the users.
    ~PortRequests();
    PortRequests(const PortRequests &) = delete;
    PortRequests &operator=(const PortRequests &) = delete;

    // Requests of every kind with any reason, address, mask and buffer, and
    // between them the crate unreachable and back, faults added and
    // cleared, the trace mask changed and the port's report.  Adds to
    // problems what no sanitizer sees: a status other than asynSuccess or
    // asynError, a success on a port whose configuration failed, an octet
    // answer that does not fit its buffer.
    void send(ByteReader &in, std::vector<std::string> &problems);

private:
    // The user of a request, and whether asyn's queue passes it on.
    struct Target {
        asynUser *user;
        bool queued;
    };

    void request(ByteReader &in, std::size_t method, std::vector<std::string> &problems);
    asynStatus call(ByteReader &in, std::size_t method, const Target &target,
                    std::vector<std::string> &problems);
    asynStatus readOctet(ByteReader &in, const Target &target, std::vector<std::string> &problems);
    asynStatus writeOctet(ByteReader &in, const Target &target, std::vector<std::string> &problems);

    std::string port_;
    int addressCount_;
    int parameterCount_;
    bool configured_;
    std::map<int, asynUser *> users_;
};

}  // namespace cratefuzz

#endif  // MORVANE_FUZZ_PORT_REQUESTS_H
