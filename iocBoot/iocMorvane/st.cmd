#!../../bin/linux-x86_64/morvaneIoc

# Example IOC with one HV crate.  Run it from this directory, after "make"
# at the top:  ./st.cmd

# Sets TOP, IOC, ASYN and EPICS_BASE (made by the build)
< envPaths

# The driver loads its record templates from db/, relative to here
cd "${TOP}"

## Register all support components
dbLoadDatabase "dbd/morvaneIoc.dbd"
morvaneIoc_registerRecordDeviceDriver pdbbase

## Record names begin with this prefix.  Without it no records are created:
## the port and its parameters exist, and records can be loaded by hand.
MorvaneSetEpicsPrefix("TST:")

## The IOC shell echoes every line of this script: to keep the password out
## of it, put it in the first line of a file only its owner can read
## (chmod 600), name the file here and give MorvaneConfig an empty password:
#MorvaneSetPasswordFile("/path/to/hv1.password")

## Phoebus screens of each crate configured after it (with records):
## <port>_crate.bob and <port>_slotNN.bob
#MorvaneSetScreenDirectory("${TOP}/op/bob")

## Crate commands for the ports configured after it: Kill and ClearAlarm,
## where the crate lists them, get the records CMD:KILL:St and
## CMD:CLEARALARM:St (writing 1 runs the command once)
#MorvaneSetCrateCommands(1)

## A read-only port for the ports configured after it: input records only,
## every write refused at the port (for a crate another system controls)
#MorvaneSetReadOnly(1)

## Keep each crate's boards in <dir>/<port>.discovery.json (dir must exist)
#MorvaneSetDiscoveryCache("/tmp/morvane-cache")

## One crate, one asyn port.  MorvaneConfig logs in to the crate, discovers
## it, creates the port and, with a prefix set, loads the crate's records,
## so it must come before iocInit.  Repeat it for each crate.
##   "HV1"           asyn port name
##   2               CAEN system type: 0 SY1527, 1 SY2527, 2 SY4527, 3 SY5527
##   "192.168.0.10"  the crate's IPv4 address (dotted decimal, no host names)
##   "admin"         user name
##   "admin"         password
MorvaneConfig("HV1", 2, "192.168.0.10", "admin", "admin")

cd "${TOP}/iocBoot/${IOC}"
iocInit
