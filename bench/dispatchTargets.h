// dispatchTargets.h - one request of each kind, sent several ways:
// through a configured Morvane port with asyn's client classes (the queue
// and the port thread) or straight through its asyn interface (the port
// lock only), the same two ways through a plain asyn port that serves the
// value from its parameter library, and straight to the wrapper as the
// model object behind that parameter calls it.
#ifndef MORVANE_BENCH_DISPATCH_TARGETS_H
#define MORVANE_BENCH_DISPATCH_TARGETS_H

#include <memory>
#include <string>

namespace bench {

enum class Request {
    readInt32,
    writeInt32,
    readUInt32Digital,
    writeUInt32Digital,
    readFloat64,
    writeFloat64,
    readOctet,
    writeOctet,
};

constexpr Request allRequests[] = {
    Request::readInt32,          Request::writeInt32,  Request::readUInt32Digital,
    Request::writeUInt32Digital, Request::readFloat64, Request::writeFloat64,
    Request::readOctet,          Request::writeOctet,
};

const char *requestName(Request request);
// false for a name that is no request's.
bool requestNamed(const std::string &name, Request &request);

// Which parameter serves each interface on the Morvane port: a binary
// channel parameter (Int32), a channel's on/off switch (UInt32Digital), a
// numeric channel parameter (Float64) and a string system property (Octet).
const char *parameterOf(Request request);

// How a request reaches a port: asyn's client class (asynPortClient.h),
// which queues it to the port's thread as records do, or the port's asyn
// interface called as the interface layer calls it once the port is the
// caller's: under the port lock, without the queue.
enum class Way { client, interface };

// Serves a one-board benchmark crate, configures a Morvane port on it, logs
// in once more for the direct wrapper calls, creates the plain port and
// starts an empty in-process IOC, as requests come to a running IOC.
// Throws std::runtime_error when any of it fails.
class DispatchTargets {
public:
    DispatchTargets();
    ~DispatchTargets();
    DispatchTargets(const DispatchTargets &) = delete;
    DispatchTargets &operator=(const DispatchTargets &) = delete;

    // Each returns the request's status (asynStatus or wrapper result);
    // 0 is success.
    int throughPort(Request request, Way way = Way::client);
    int parameterLibrary(Request request, Way way = Way::client);
    int wrapperAlone(Request request);

    // Trace lines of successful requests on the Morvane port to /dev/null
    // (true), or only the error lines, which successful requests do not write.
    void traceRequests(bool on);

private:
    struct Port;
    std::string port_;
    std::unique_ptr<Port> morvane_;
    std::unique_ptr<Port> plain_;
    int handle_ = -1;
};

}  // namespace bench

#endif  // MORVANE_BENCH_DISPATCH_TARGETS_H
