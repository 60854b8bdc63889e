// crateCommandCalls.h - the wrapper's crate commands: the list of those a
// crate offers, and running one.
//
// Each answers the wrapper's result (0: success) and leaves its outputs as
// they were when the call fails.
#ifndef MORVANE_CRATE_COMMAND_CALLS_H
#define MORVANE_CRATE_COMMAND_CALLS_H

#include <cstdint>
#include <string>
#include <vector>

// CAENHV_GetExecCommList: the names of the crate's commands, as many as the
// crate counts, up to the first empty one.
int getExecCommList(int32_t handle, std::vector<std::string> &names);
// CAENHV_ExecComm: runs one command.
int execComm(int32_t handle, const std::string &command);

#endif  // MORVANE_CRATE_COMMAND_CALLS_H
