// requestTrace.h - the trace line of one request of the port driver: the
// driver, port, method and parameter, then the line's own text.  For the
// driver's units (drvMorvane.cpp and the units of its members) only.
#ifndef MORVANE_REQUEST_TRACE_H
#define MORVANE_REQUEST_TRACE_H

#include <asynDriver.h>

#define TRACE_PREFIX "Driver '%s', Port '%s', Method '%s', Function number '%d', parameter '%s' : "

// One trace line of a request, after the driver, port, method and parameter.
#define TRACE_REQUEST(request, mask, format, ...)                                           \
    asynPrint((request).pasynUser, (mask), TRACE_PREFIX format, driverName_.c_str(),        \
              portName_.c_str(), (request).method, (request).function, (request).paramName, \
              __VA_ARGS__)

#endif  // MORVANE_REQUEST_TRACE_H
