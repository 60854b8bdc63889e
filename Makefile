# Makefile at the top of the module (the EPICS build; the host build with
# the stand-ins and the simulator is CMakeLists.txt)
TOP = .
include $(TOP)/configure/CONFIG

DIRS += configure
DIRS += MorvaneApp
DIRS += iocBoot

MorvaneApp_DEPEND_DIRS += configure
iocBoot_DEPEND_DIRS += MorvaneApp

include $(TOP)/configure/RULES_TOP
