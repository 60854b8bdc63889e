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

## One crate, one asyn port, configured by the module's snippet
## (iocsh/morvane.iocsh says what each macro does).  It logs in to the crate,
## discovers it, creates the port and loads the crate's records under PREFIX,
## so it must come before iocInit; load it again for each crate.
##   PORT=HV1             asyn port name
##   SYSTEM=2             CAEN system type: 0 SY1527, 1 SY2527, 2 SY4527, 3 SY5527
##   IP=192.168.0.10      the crate's IPv4 address (dotted decimal, no host names)
##   USER=admin           user name
##   PASSWORD_FILE=...    a file whose first line is the password, which only its
##                        owner may read or write (chmod 600): the IOC shell
##                        echoes every line, so no password is written here
##   PREFIX=TST:          record names begin with it
## Optional: POLL_PERIOD (seconds; the whole crate is read in bulk every
## period), DISCOVERY_CACHE (the directory where the crate's boards are kept
## between starts; it must exist), SCREEN_DIRECTORY (Phoebus screens:
## <port>_crate.bob and <port>_slotNN.bob) and PVA_GROUPS=1 (one PV Access
## group per channel), CRATE_COMMANDS=1 (the records CMD:KILL:St and
## CMD:CLEARALARM:St run the crate's Kill and ClearAlarm) and READ_ONLY=1
## (the port only watches the crate: input records only, every write
## refused at the port).
iocshLoad("$(TOP)/iocsh/morvane.iocsh", "PORT=HV1,SYSTEM=2,IP=192.168.0.10,USER=admin,PASSWORD_FILE=/path/to/hv1.password,PREFIX=TST:")

cd "${TOP}/iocBoot/${IOC}"
iocInit
