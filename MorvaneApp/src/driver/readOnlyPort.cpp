// readOnlyPort.cpp - a read-only port refuses every write at the port,
// before any model object, command or the base class sees it: nothing is
// sent to the crate, and nothing is stored in the parameter library.
#include <epicsStdio.h>

#include "drvMorvane.h"
#include "requestTrace.h"

bool Morvane::refusesWrite(const Request &request) const
{
    if (!readOnly_) {
        return false;
    }
    epicsSnprintf(request.pasynUser->errorMessage, request.pasynUser->errorMessageSize,
                  "the port is read-only");
    TRACE_REQUEST(request, ASYN_TRACE_ERROR, "%s\n", "not sent: the port is read-only");
    return true;
}
