// morvaneIoc_registerRecordDeviceDriver.cpp - what EPICS generates from the
// IOC's .dbd files: a call of every registrar they name (asyn.dbd's
// asynRegister, MorvaneSupport.dbd's drvMorvaneRegister).
#include "epicsExport.h"
#include "registerSupport.h"

extern "C" REGISTRAR pvar_func_asynRegister;
extern "C" REGISTRAR pvar_func_drvMorvaneRegister;

void registerSupport()
{
    (*pvar_func_asynRegister)();
    (*pvar_func_drvMorvaneRegister)();
}
