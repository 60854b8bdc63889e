// simulatorCommands.h - IOC shell commands that drive the crate simulator
// the stand-in IOC is linked with: its clock and the reachability of its
// crates.
#ifndef MORVANEIOC_SIMULATORCOMMANDS_H
#define MORVANEIOC_SIMULATORCOMMANDS_H

// Registers "hvsimAdvanceClock SECONDS" and "hvsimSetReachable CRATE 0|1".
void registerSimulatorCommands();

#endif
