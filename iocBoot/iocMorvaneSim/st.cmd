#!../../bin/linux-x86_64/morvaneSimIoc

# The simulation IOC on a simulated crate: the example IOC's start-up, with
# the simulator in place of the vendor's library.  Run it from this
# directory, after "make" at the top with HVSIM set:  ./st.cmd
# (scripts/demo does so on the default simulated crate).

# Sets TOP, IOC, ASYN and EPICS_BASE (made by the build)
< envPaths

# The driver loads its record templates from db/, relative to here
cd "${TOP}"

## A live crate's readings are never quite still: the simulator adds noise
## of up to 0.0005 of each range (VMon, IMon, temperatures) to every read,
## unless HVSIM_NOISE is in the environment ("HVSIM_NOISE= ./st.cmd" reads
## exact values).  Set before the simulator's first use, in MorvaneConfig;
## see simulator/README.md, "Measurement noise".
epicsEnvSet("HVSIM_NOISE", "$(HVSIM_NOISE=0.0005)")

## Register all support components
dbLoadDatabase "dbd/morvaneSimIoc.dbd"
morvaneSimIoc_registerRecordDeviceDriver pdbbase

## Record names begin with this prefix.  Without it no records are created:
## the port and its parameters exist, and records can be loaded by hand.
MorvaneSetEpicsPrefix("TST:")

## The IOC shell echoes every line of this script: to keep the password out
## of it, put it in the first line of a file only its owner can read
## (chmod 600), name the file here and give MorvaneConfig an empty password:
#MorvaneSetPasswordFile("/path/to/hv1.password")

## Phoebus screens of each crate configured after it (with records):
## <port>_crate.bob and <port>_slotNN.bob; open them with
##   phoebus -resource /tmp/morvane-screens/HV1_crate.bob
MorvaneSetScreenDirectory("/tmp/morvane-screens")

## Poll mode for the ports configured after it: the whole crate is read in
## bulk every period (seconds) and the input records scan I/O Intr; 0 (the
## default) leaves every record reading its own item from the crate.
#MorvaneSetPollPeriod(1)

## Crate commands for the ports configured after it: Kill and ClearAlarm,
## where the crate lists them, get the records CMD:KILL:St and
## CMD:CLEARALARM:St (writing 1 runs the command once)
MorvaneSetCrateCommands(1)

## A read-only port for the ports configured after it: input records only,
## every write refused at the port (for a crate another system controls)
#MorvaneSetReadOnly(1)

## Keep each crate's boards in <dir>/<port>.discovery.json (dir must exist)
#MorvaneSetDiscoveryCache("/tmp/morvane-cache")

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

cd "${TOP}/iocBoot/${IOC}"
iocInit

## The simulation IOC also drives the simulator (help <command> says more):
##   hvsimAdvanceClock SECONDS   moves the clock on (the only way time passes
##                               with HVSIM_CLOCK=manual)
##   hvsimSetReachable CRATE 0|1 makes crate CRATE (0 first) unreachable or back
##   hvsimRebootCrate CRATE SECONDS  reboots it: its sessions end, no log-in
##                               for SECONDS, then new log-ins get new handles
##   hvsimReplaceBoard CRATE SLOT MODEL SERIAL  another board in a slot
