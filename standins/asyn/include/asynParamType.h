/* asynParamType.h - stand-in: the types of asynPortDriver's parameters. */
#ifndef ASYNPARAMTYPE_H
#define ASYNPARAMTYPE_H

/* Names the value type a parameter is created with; the enumerators count up from 0, so inserting
   one renumbers those after it. */
typedef enum {
    asynParamNotDefined,
    asynParamInt32,
    asynParamInt64,
    asynParamUInt32Digital,
    asynParamFloat64,
    asynParamOctet,
    asynParamInt8Array,
    asynParamInt16Array,
    asynParamInt32Array,
    asynParamInt64Array,
    asynParamFloat32Array,
    asynParamFloat64Array,
    asynParamGenericPointer
} asynParamType;

#endif /* ASYNPARAMTYPE_H */
