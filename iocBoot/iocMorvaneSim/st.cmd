# The demo IOC: the host build's stand-in IOC on the simulated crate.
# scripts/demo runs it from the build directory, where db/ holds the record
# templates:
#   cd build && standins/ioc/morvaneIoc ../iocBoot/iocMorvaneSim/st.cmd
# It configures the crate as iocBoot/iocMorvane/st.cmd does in a real IOC,
# with the same commands in the same order.  Only the crate's address differs,
# and the paths: the stand-in needs no envPaths and no cd.

epicsEnvSet("IOC", "iocMorvaneSim")

## Register all support components (the stand-in IOC has done so already
## and accepts these lines as a real IOC's script has them)
dbLoadDatabase "dbd/morvaneIoc.dbd"
morvaneIoc_registerRecordDeviceDriver pdbbase

## Record names begin with this prefix.  Without it no records are created:
## the port and its parameters exist, and records can be loaded by hand.
MorvaneSetEpicsPrefix("TST:")

## One crate, one asyn port.  MorvaneConfig logs in to the crate, discovers
## it, creates the port and, with a prefix set, loads the crate's records,
## so it must come before iocInit.  Repeat it for each crate.
## The simulated crate is the default one, an SY4527 that accepts any
## address, or the one described by the JSON file that HVSIM_CRATE names
## (its user and password, and its address if it has one, must then match).
##   "HV1"        asyn port name
##   2            CAEN system type: 0 SY1527, 1 SY2527, 2 SY4527, 3 SY5527
##   "127.0.0.1"  the crate's IPv4 address (dotted decimal, no host names)
##   "admin"      user name
##   "admin"      password
MorvaneConfig("HV1", 2, "127.0.0.1", "admin", "admin")

iocInit

## The stand-in IOC also drives the simulator (help <command> says more):
##   hvsimAdvanceClock SECONDS   moves the clock on (the only way time passes
##                               with HVSIM_CLOCK=manual)
##   hvsimSetReachable CRATE 0|1 makes crate CRATE (0 first) unreachable or back
