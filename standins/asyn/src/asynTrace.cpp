// asynTrace.cpp - pasynTrace: per-port trace masks and the trace lines
// "YYYY/MM/DD HH:MM:SS.mmm PORT file:line text".
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "asynDriver.h"
#include "asynStandin.h"
#include "portRegistry.h"

namespace {

// The destination shared by all ports; the mutex guards the file pointer and keeps each trace line
// in one piece.
struct TraceOutput {
    std::mutex mutex;
    FILE *file = nullptr;  // stdout when null
};

TraceOutput &traceOutput()
{
    // Never deleted, so code that traces during static destruction at exit still finds a live
    // mutex.
    static TraceOutput *output = new TraceOutput;
    return *output;
}

// Mask of asynUsers not connected to a port (set with an empty port name).
std::atomic<int> unconnectedMask{ASYN_TRACE_ERROR};

// Returns a pointer into its argument: "src/a.cpp" gives "a.cpp", and a path without a slash comes
// back whole.
const char *baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// A user without a port falls back to unconnectedMask, so its errors are traced by default.
int getTraceMask(asynUser *pasynUser)
{
    const auto connection = asynStandin::detail::connectionOrNone(pasynUser);
    return connection.port != nullptr ? connection.port->traceMask.load() : unconnectedMask.load();
}

// Writes the prefix and the caller's text as one line and returns the characters printed. No
// newline is added; the format has to bring it.
int printSource(asynUser *pasynUser, int /*reason*/, const char *fileName, int line,
                const char *pformat, ...)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);

    const auto connection = asynStandin::detail::connectionOrNone(pasynUser);
    const char *port = connection.port != nullptr ? connection.port->name.c_str() : "";

    TraceOutput &output = traceOutput();
    // Held across both prints, since otherwise lines from two threads could mix between prefix and
    // text.
    std::lock_guard<std::mutex> guard(output.mutex);
    FILE *fp = output.file != nullptr ? output.file : stdout;
    // Whole milliseconds, cut and not rounded: 123999999 ns prints as .123.
    int count = std::fprintf(fp, "%s.%03ld %s %s:%d ", stamp, now.tv_nsec / 1000000, port,
                             baseName(fileName != nullptr ? fileName : ""), line);
    va_list args;
    va_start(args, pformat);
    count += std::vfprintf(fp, pformat, args);
    va_end(args);
    std::fflush(fp);
    return count;
}

asynTrace traceFunctions = {getTraceMask, printSource};

}  // namespace

extern "C" {
asynTrace *pasynTrace = &traceFunctions;
}

// The address is ignored, since a port has one mask for all its addresses. An unknown port gives
// -1 and changes nothing.
int asynSetTraceMask(const char *portName, int /*addr*/, int mask)
{
    if (portName == nullptr || *portName == '\0') {
        unconnectedMask = mask;
        return 0;
    }
    asynStandin::detail::PortEntry *entry = asynStandin::detail::findEntry(portName);
    if (entry == nullptr) {
        std::fprintf(stderr, "asynSetTraceMask port %s not found\n", portName);
        return -1;
    }
    entry->traceMask = mask;
    return 0;
}

namespace asynStandin {

// Null goes back to stdout. The file stays the caller's to close, which is possible once this
// returns, because the lock waits for a line still being printed.
void setTraceFile(FILE *fp)
{
    TraceOutput &output = traceOutput();
    std::lock_guard<std::mutex> guard(output.mutex);
    output.file = fp;
}

// Gives null for an unknown name. The entry's driverDestroyed flag is not consulted, so the caller
// must know that the driver still exists.
asynPortDriver *findPort(const char *portName)
{
    detail::PortEntry *entry = detail::findEntry(portName);
    return entry != nullptr ? entry->driver : nullptr;
}

// -1 stands for an unknown port.
int traceMask(const char *portName)
{
    detail::PortEntry *entry = detail::findEntry(portName);
    return entry != nullptr ? entry->traceMask.load() : -1;
}

// The caller owns the user and returns it through freeAsynUser().
asynUser *createAsynUser(const char *portName, int addr)
{
    asynUser *user = detail::createUser();
    detail::connectUser(user, detail::findEntry(portName), addr);
    return user;
}

void freeAsynUser(asynUser *pasynUser)
{
    detail::freeUser(pasynUser);
}

}  // namespace asynStandin
