// drvMorvane.cpp - skeleton; the port driver comes with its own change.
#include <epicsExport.h>

static void drvMorvaneRegister(void)
{
}

extern "C" {
epicsExportRegistrar(drvMorvaneRegister);
}
