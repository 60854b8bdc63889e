# Makefile at the top of the module
TOP = .
include $(TOP)/configure/CONFIG

DIRS += configure
DIRS += MorvaneApp
DIRS += iocsh
DIRS += iocBoot

MorvaneApp_DEPEND_DIRS += configure
iocsh_DEPEND_DIRS += configure
iocBoot_DEPEND_DIRS += MorvaneApp iocsh

# With the simulator (HVSIM): its IOC shell commands and simulation IOC, and
# the tests, which run on simulated crates.
ifneq ($(strip $(HVSIM)),)
DIRS += hvsimApp
hvsimApp_DEPEND_DIRS += MorvaneApp
DIRS += tests
tests_DEPEND_DIRS += MorvaneApp hvsimApp
iocBoot_DEPEND_DIRS += hvsimApp
# The benchmarks, with MORVANE_BENCH=YES (scripts/bench)
ifeq ($(MORVANE_BENCH),YES)
DIRS += bench
bench_DEPEND_DIRS += MorvaneApp hvsimApp
endif
endif

include $(TOP)/configure/RULES_TOP
