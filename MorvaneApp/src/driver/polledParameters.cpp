// polledParameters.cpp - the parameters of poll mode: the polled items of
// list 0 are answered from the poller's table (polledValues.h), every other
// parameter from asyn's parameter library.
#include "drvMorvane.h"

bool Morvane::servedFromLibrary(int function) const
{
    return poller_ != nullptr && poller_->polls(function);
}

PolledValues *Morvane::polledValues(int list, int index) const
{
    return list == 0 && servedFromLibrary(index) ? &poller_->values() : nullptr;
}

// The polled items of list 0 are the poller's; every other parameter is the
// base's.
asynStatus Morvane::getIntegerParam(int list, int index, epicsInt32 *value)
{
    const PolledValues *polled = polledValues(list, index);
    return polled ? polled->getInt32(index, value)
                  : asynPortDriver::getIntegerParam(list, index, value);
}

asynStatus Morvane::getUIntDigitalParam(int list, int index, epicsUInt32 *value, epicsUInt32 mask)
{
    const PolledValues *polled = polledValues(list, index);
    return polled ? polled->getUInt32(index, value, mask)
                  : asynPortDriver::getUIntDigitalParam(list, index, value, mask);
}

asynStatus Morvane::getDoubleParam(int list, int index, double *value)
{
    const PolledValues *polled = polledValues(list, index);
    return polled ? polled->getFloat64(index, value)
                  : asynPortDriver::getDoubleParam(list, index, value);
}

asynStatus Morvane::getStringParam(int list, int index, int maxChars, char *value)
{
    const PolledValues *polled = polledValues(list, index);
    if (polled == nullptr) {
        return asynPortDriver::getStringParam(list, index, maxChars, value);
    }
    std::string text;
    // asyn's parameter statuses (asynParamWrongType) lie beyond the
    // enumerators of asynStatus: the status is kept as the int it is.
    const int status = polled->getOctet(index, text);
    if (maxChars > 0) {
        const size_t placed = std::min(text.size(), static_cast<size_t>(maxChars) - 1);
        std::memcpy(value, text.c_str(), placed);
        value[placed] = '\0';
    }
    return static_cast<asynStatus>(status);
}

asynStatus Morvane::getStringParam(int list, int index, std::string &value)
{
    const PolledValues *polled = polledValues(list, index);
    return polled ? polled->getOctet(index, value)
                  : asynPortDriver::getStringParam(list, index, value);
}

asynStatus Morvane::getParamStatus(int list, int index, asynStatus *status)
{
    const PolledValues *polled = polledValues(list, index);
    if (polled == nullptr) {
        return asynPortDriver::getParamStatus(list, index, status);
    }
    *status = polled->status(index);
    return asynSuccess;
}

asynStatus Morvane::getParamAlarmStatus(int list, int index, int *alarmStatus)
{
    const PolledValues *polled = polledValues(list, index);
    if (polled == nullptr) {
        return asynPortDriver::getParamAlarmStatus(list, index, alarmStatus);
    }
    *alarmStatus = polled->alarmStatus(index);
    return asynSuccess;
}

asynStatus Morvane::getParamAlarmSeverity(int list, int index, int *alarmSeverity)
{
    const PolledValues *polled = polledValues(list, index);
    if (polled == nullptr) {
        return asynPortDriver::getParamAlarmSeverity(list, index, alarmSeverity);
    }
    *alarmSeverity = polled->alarmSeverity(index);
    return asynSuccess;
}
