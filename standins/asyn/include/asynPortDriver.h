/* asynPortDriver.h - stand-in: asyn's base class for port drivers.
 *
 * Mirrors asyn R4-39 in what Morvane and its tests rely on: the parameter
 * library (indexes in creation order, one list per address), the base reads
 * and writes, getAddress and getParamName, the port mutex and the port
 * registry, which keeps every port for the life of the process, also after
 * its driver object has been destroyed. */
#ifndef ASYNPORTDRIVER_H
#define ASYNPORTDRIVER_H

#include <stdio.h>

#include "asynDriver.h"
#include "asynParamType.h"
#include "epicsTypes.h"

/* Status values added by the parameter library. */
#define asynParamAlreadyExists ((asynStatus)(asynDisabled + 1))
/* asynDisabled is 5, so the values run on from 7 here to 10 for asynParamUndefined. They are not
   enumerators, and the cast is defined only because asynStatus is widened to the range of int. */
#define asynParamNotFound ((asynStatus)(asynDisabled + 2))
#define asynParamWrongType ((asynStatus)(asynDisabled + 3))
#define asynParamBadIndex ((asynStatus)(asynDisabled + 4))
#define asynParamUndefined ((asynStatus)(asynDisabled + 5))

class asynPortDriverState;

/* A driver derives from this class and overrides the virtual methods it handles itself. A client's
   request arrives with the parameter's index in pasynUser->reason, which drvUserCreate has set,
   and with the port's lock already taken by the caller, as callLocked in asynPortClient.cpp does. */
class asynPortDriver {
public:
    /* The two constructors differ by a single int, so the number of arguments alone selects one:
       eight pick this form, nine the deprecated one, where the third is paramTableSize. */
    asynPortDriver(const char *portName, int maxAddr, int interfaceMask, int interruptMask,
                   int asynFlags, int autoConnect, int priority, int stackSize);
    [[deprecated("the parameter table grows as needed; use the form without paramTableSize")]]
    asynPortDriver(const char *portName, int maxAddr, int paramTableSize, int interfaceMask,
                   int interruptMask, int asynFlags, int autoConnect, int priority,
                   int stackSize);
    virtual ~asynPortDriver();

    /* A copy would hold the same state_ pointer and port name as the original, so copying is ruled
       out. */
    asynPortDriver(const asynPortDriver &) = delete;
    asynPortDriver &operator=(const asynPortDriver &) = delete;

    virtual asynStatus lock();
    virtual asynStatus unlock();
    virtual asynStatus getAddress(asynUser *pasynUser, int *address);

    virtual asynStatus readInt32(asynUser *pasynUser, epicsInt32 *value);
    virtual asynStatus writeInt32(asynUser *pasynUser, epicsInt32 value);
    /* The mask names the bits a request concerns, so several records can share one parameter and
       each use its own bits. */
    virtual asynStatus readUInt32Digital(asynUser *pasynUser, epicsUInt32 *value,
                                         epicsUInt32 mask);
    virtual asynStatus writeUInt32Digital(asynUser *pasynUser, epicsUInt32 value,
                                          epicsUInt32 mask);
    virtual asynStatus readFloat64(asynUser *pasynUser, epicsFloat64 *value);
    virtual asynStatus writeFloat64(asynUser *pasynUser, epicsFloat64 value);
    /* nActual takes the number of characters read, and eomReason takes ASYN_EOM_ flags that tell
       why the read ended. */
    virtual asynStatus readOctet(asynUser *pasynUser, char *value, size_t maxChars,
                                 size_t *nActual, int *eomReason);
    virtual asynStatus writeOctet(asynUser *pasynUser, const char *value, size_t maxChars,
                                  size_t *nActual);

    /* Finds the parameter named by drvInfo and sets pasynUser->reason to it. */
    virtual asynStatus drvUserCreate(asynUser *pasynUser, const char *drvInfo,
                                     const char **pptypeName, size_t *psize);
    virtual void report(FILE *fp, int details);

    /* As in asyn, the form without list creates the parameter in the list of every address, while
       the set and get forms without list act on list 0. */
    virtual asynStatus createParam(const char *name, asynParamType type, int *index);
    virtual asynStatus createParam(int list, const char *name, asynParamType type, int *index);
    virtual asynStatus findParam(const char *name, int *index);
    virtual asynStatus findParam(int list, const char *name, int *index);
    virtual asynStatus getParamName(int index, const char **name);
    virtual asynStatus getParamName(int list, int index, const char **name);
    virtual asynStatus getParamType(int index, asynParamType *type);
    virtual asynStatus getParamType(int list, int index, asynParamType *type);

    /* As in asyn, setting only stores the value; clients waiting for changes hear of it at the
       next callParamCallbacks for that list. */
    virtual asynStatus setIntegerParam(int index, int value);
    virtual asynStatus setIntegerParam(int list, int index, int value);
    virtual asynStatus setUIntDigitalParam(int index, epicsUInt32 value, epicsUInt32 valueMask);
    virtual asynStatus setUIntDigitalParam(int list, int index, epicsUInt32 value,
                                           epicsUInt32 valueMask);
    virtual asynStatus setDoubleParam(int index, double value);
    virtual asynStatus setDoubleParam(int list, int index, double value);
    virtual asynStatus setStringParam(int index, const char *value);
    virtual asynStatus setStringParam(int list, int index, const char *value);
    virtual asynStatus getIntegerParam(int index, epicsInt32 *value);
    virtual asynStatus getIntegerParam(int list, int index, epicsInt32 *value);
    virtual asynStatus getUIntDigitalParam(int index, epicsUInt32 *value, epicsUInt32 mask);
    virtual asynStatus getUIntDigitalParam(int list, int index, epicsUInt32 *value,
                                           epicsUInt32 mask);
    virtual asynStatus getDoubleParam(int index, double *value);
    virtual asynStatus getDoubleParam(int list, int index, double *value);
    virtual asynStatus getStringParam(int index, int maxChars, char *value);
    virtual asynStatus getStringParam(int list, int index, int maxChars, char *value);
    virtual asynStatus callParamCallbacks();
    virtual asynStatus callParamCallbacks(int list);

    char *portName;
    int maxAddr;
    asynUser *pasynUserSelf;

private:
    /* Only a pointer to a forward-declared type, so its definition can change without touching
       this header or the layout of derived drivers. */
    asynPortDriverState *state_;
};

#endif /* ASYNPORTDRIVER_H */
