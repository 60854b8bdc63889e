# The demo IOC: the host build's stand-in IOC on the simulated crate.
# scripts/demo runs it from the build directory, where db/ holds the record
# templates:
#   cd build && standins/ioc/morvaneIoc ../iocBoot/iocMorvaneSim/st.cmd
# It has the shape of iocBoot/iocMorvane/st.cmd, which starts a real IOC.

epicsEnvSet("IOC", "iocMorvaneSim")

## Register all support components (the stand-in IOC has done so already
## and accepts these lines as a real IOC's script has them)
dbLoadDatabase "dbd/morvaneIoc.dbd"
morvaneIoc_registerRecordDeviceDriver pdbbase

## Record names begin with this prefix
MorvaneSetEpicsPrefix("TST:")

## The simulated crate: the default one, an SY4527 that accepts any address,
## or the one described by the JSON file that HVSIM_CRATE names (its user
## and password, and its address if it has one, must then match these).
##   "HV1"        asyn port name
##   2            CAEN system type: 0 SY1527, 1 SY2527, 2 SY4527, 3 SY5527
##   "127.0.0.1"  the crate's IPv4 address
##   "admin"      user name
##   "admin"      password
## MorvaneConfig loads the records, so it comes before iocInit.
MorvaneConfig("HV1", 2, "127.0.0.1", "admin", "admin")

iocInit
