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

## One crate, one asyn port, configured by the module's snippet
## (iocsh/morvane.iocsh says what each macro does).  It logs in to the crate,
## discovers it, creates the port and loads the crate's records under PREFIX,
## so it must come before iocInit; load it again for each crate.  The
## simulated crate is the default one, an SY4527 that accepts any address, or
## the one described by the JSON file that HVSIM_CRATE names (its user and
## password, and its address if it has one, must then match).
##   PORT=HV1           asyn port name
##   SYSTEM=2           CAEN system type: 0 SY1527, 1 SY2527, 2 SY4527, 3 SY5527
##   IP=127.0.0.1       the crate's IPv4 address (dotted decimal, no host names)
##   USER=admin         user name
##   PASSWORD_FILE=...  the password's file, made by the build (simCrate.password,
##                      "admin", only its owner may read it): the IOC shell
##                      echoes every line, so no password is written here
##   PREFIX=TST:        record names begin with it
##   SCREEN_DIRECTORY=  the Phoebus screens of the crate: <port>_crate.bob and
##                      <port>_slotNN.bob; open them with
##                        phoebus -resource /tmp/morvane-screens/HV1_crate.bob
##   PVA_GROUPS=1       one PV Access group per channel: pvxget TST:S00:C02
##   CRATE_COMMANDS=1   the crate's Kill and ClearAlarm as the records
##                      TST:CMD:KILL:St and TST:CMD:CLEARALARM:St
## and, left out here, READ_ONLY (1: the port only watches the crate), POLL_PERIOD (seconds; the whole crate is read in bulk
## every period and the input records scan I/O Intr) and DISCOVERY_CACHE (the
## directory where the crate's boards are kept between starts).
iocshLoad("$(TOP)/iocsh/morvane.iocsh", "PORT=HV1,SYSTEM=2,IP=127.0.0.1,USER=admin,PASSWORD_FILE=$(TOP)/iocBoot/$(IOC)/simCrate.password,PREFIX=TST:,SCREEN_DIRECTORY=/tmp/morvane-screens,PVA_GROUPS=1,CRATE_COMMANDS=1")

cd "${TOP}/iocBoot/${IOC}"
iocInit

## The simulation IOC also drives the simulator (help <command> says more):
##   hvsimAdvanceClock SECONDS   moves the clock on (the only way time passes
##                               with HVSIM_CLOCK=manual)
##   hvsimSetReachable CRATE 0|1 makes crate CRATE (0 first) unreachable or back
##   hvsimRebootCrate CRATE SECONDS  reboots it: its sessions end, no log-in
##                               for SECONDS, then new log-ins get new handles
##   hvsimReplaceBoard CRATE SLOT MODEL SERIAL  another board in a slot
