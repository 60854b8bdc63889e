// morvaneIoc_registerRecordDeviceDriver.cpp - what EPICS generates from the
// IOC's .dbd files: a call of every registrar they name (asyn.dbd's
// asynRegister, MorvaneSupport.dbd's drvMorvaneRegister), after the device
// support that asyn.dbd declares.
#include "asynStandin.h"
#include "epicsExport.h"
#include "registerSupport.h"

extern "C" REGISTRAR pvar_func_asynRegister;
extern "C" REGISTRAR pvar_func_drvMorvaneRegister;

void registerSupport()
{
    asynStandin::registerDeviceSupport();
    (*pvar_func_asynRegister)();
    (*pvar_func_drvMorvaneRegister)();
}
