/* asynStandin.h - controls of the asyn stand-in that the real asyn has in
 * other forms (trace file, port lookup); used by tests and the stand-in IOC,
 * never by the library. */
#ifndef ASYNSTANDIN_H
#define ASYNSTANDIN_H

#include <stdio.h>

#include "asynDriver.h"

class asynPortDriver;

namespace asynStandin {

/* Where trace lines go (asynSetTraceFile); stdout when never set. */
void setTraceFile(FILE *fp);
/* The driver registered under portName, or nullptr.  The registry keeps the
 * pointer it was given for the life of the process, as asyn does. */
asynPortDriver *findPort(const char *portName);
/* Trace mask of a port (address 0), ASYN_TRACE_ERROR for a new port; -1
 * for a port name never registered. */
int traceMask(const char *portName);
/* An asynUser connected to (portName, addr), as pasynManager's
 * createAsynUser and connectDevice make it, for calling a driver's methods
 * directly; the port need not be registered (then it is unconnected).
 * Release it with freeAsynUser. */
asynUser *createAsynUser(const char *portName, int addr);
void freeAsynUser(asynUser *pasynUser);
/* Makes asyn's device support known to the records (the device() lines of
 * asyn.dbd): asynInt32, asynFloat64, asynUInt32Digital, asynOctetRead and
 * asynOctetWrite.  The IOC's registration code calls it once; so do tests
 * that run iocInit. */
void registerDeviceSupport();

}  // namespace asynStandin

#endif /* ASYNSTANDIN_H */
