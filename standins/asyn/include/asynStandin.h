/* asynStandin.h - controls of the asyn stand-in that the real asyn has in
 * other forms (trace file, port lookup); used by tests and the stand-in IOC,
 * never by the library. */
#ifndef ASYNSTANDIN_H
#define ASYNSTANDIN_H

#include <stdio.h>

class asynPortDriver;

namespace asynStandin {

/* Where trace lines go (asynSetTraceFile); stdout when never set. */
void setTraceFile(FILE *fp);
/* The driver registered under portName, or nullptr.  The registry keeps the
 * pointer it was given for the life of the process, as asyn does. */
asynPortDriver *findPort(const char *portName);
/* Trace mask of a port (address 0), ASYN_TRACE_ERROR for a new port. */
int traceMask(const char *portName);

}  // namespace asynStandin

#endif /* ASYNSTANDIN_H */
