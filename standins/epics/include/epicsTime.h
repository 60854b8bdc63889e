/* epicsTime.h - stand-in: the time stamp type that asynUser carries. */
#ifndef INC_epicsTime_H
#define INC_epicsTime_H

#include "epicsTypes.h"

typedef struct epicsTimeStamp {
    epicsUInt32 secPastEpoch;
    epicsUInt32 nsec;
} epicsTimeStamp;

#endif /* INC_epicsTime_H */
