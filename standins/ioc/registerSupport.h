// registerSupport.h - runs the registrars of the IOC's support code.
#ifndef MORVANEIOC_REGISTERSUPPORT_H
#define MORVANEIOC_REGISTERSUPPORT_H

// Called once at program start, before any command runs.
void registerSupport();

#endif
