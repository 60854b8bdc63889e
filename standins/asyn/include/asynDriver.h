/* asynDriver.h - stand-in: asyn's status codes, asynUser, masks and trace. */
#ifndef ASYNDRIVER_H
#define ASYNDRIVER_H

#include <stddef.h>

#include "epicsTypes.h"
#include "epicsTime.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    asynSuccess,
    asynTimeout,
    asynOverflow,
    asynError,
    asynDisconnected,
    asynDisabled,
    /* Stand-in only, never to be named by a driver: they widen the range of
     * the enumeration to every int, so that the parameter library's status
     * values (asynParamAlreadyExists 6 to asynParamUndefined 10, in
     * asynPortDriver.h) and a driver's own values such as -1 are valid
     * asynStatus values in C++ and not undefined behaviour. */
    asynStatusStandinRangeLow_ = -0x7fffffff - 1,
    asynStatusStandinRangeHigh_ = 0x7fffffff
} asynStatus;

/* Interface masks of asynPortDriver. */
#define asynCommonMask 0x00000001
#define asynDrvUserMask 0x00000002
#define asynOptionMask 0x00000004
#define asynInt32Mask 0x00000008
#define asynUInt32DigitalMask 0x00000010
#define asynFloat64Mask 0x00000020
#define asynOctetMask 0x00000040
#define asynInt8ArrayMask 0x00000080
#define asynInt16ArrayMask 0x00000100
#define asynInt32ArrayMask 0x00000200
#define asynFloat32ArrayMask 0x00000400
#define asynFloat64ArrayMask 0x00000800

/* Port attributes. */
#define ASYN_MULTIDEVICE 0x0001
#define ASYN_CANBLOCK 0x0002

/* End-of-message reasons of an octet read. */
#define ASYN_EOM_CNT 0x0001
#define ASYN_EOM_EOS 0x0002
#define ASYN_EOM_END 0x0004

typedef struct asynUser {
    char *errorMessage;
    int errorMessageSize;
    double timeout;
    void *userPvt;
    void *userData;
    void *drvUser;
    int reason;
    epicsTimeStamp timestamp;
    int auxStatus;
    int alarmStatus;
    int alarmSeverity;
} asynUser;

/* Trace masks. */
#define ASYN_TRACE_ERROR 0x0001
#define ASYN_TRACEIO_DEVICE 0x0002
#define ASYN_TRACEIO_FILTER 0x0004
#define ASYN_TRACEIO_DRIVER 0x0008
#define ASYN_TRACE_FLOW 0x0010
#define ASYN_TRACE_WARNING 0x0020

typedef struct asynTrace {
    int (*getTraceMask)(asynUser *pasynUser);
    int (*printSource)(asynUser *pasynUser, int reason, const char *fileName, int line,
                       const char *pformat, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 5, 6)))
#endif
        ;
} asynTrace;

extern asynTrace *pasynTrace;

#define asynPrint(pasynUser, reason, ...)                                          \
    ((pasynTrace->getTraceMask((pasynUser)) & (reason))                            \
         ? pasynTrace->printSource((pasynUser), (reason), __FILE__, __LINE__, __VA_ARGS__) \
         : 0)

/* Sets the trace mask of a port, as the shell command of the same name. */
int asynSetTraceMask(const char *portName, int addr, int mask);
/* Prints the report of one port, or of every port when portName is NULL. */
int asynReport(int details, const char *portName);

#ifdef __cplusplus
}
#endif

#endif /* ASYNDRIVER_H */
