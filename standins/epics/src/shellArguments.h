// shellArguments.h - turning the words of a command line into the argument
// buffers of an iocsh command, by the argument types of its definition.
#ifndef EPICSSTANDIN_SHELLARGUMENTS_H
#define EPICSSTANDIN_SHELLARGUMENTS_H

#include <string>
#include <vector>

#include "iocsh.h"

namespace epicsStandin {

struct ShellArguments {
    std::vector<iocshArgBuf> buffers;  // one per declared argument
    std::vector<char *> argv;          // storage of an iocshArgArgv argument
    std::string error;                 // set when a word does not fit its type
};

// words[0] is the command name; the buffers point into words, which must
// outlive the call.  A string argument left out is a null sval, a number
// left out is 0; words beyond the declared arguments are ignored.
ShellArguments convertArguments(const iocshFuncDef &definition, std::vector<std::string> &words);

}  // namespace epicsStandin

#endif
