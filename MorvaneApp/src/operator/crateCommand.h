// crateCommand.h - crate commands: Kill and ClearAlarm, where the crate
// lists them, each run by one CAENHV_ExecComm.
//
// A command is write-only: a read answers 0 without a call, and a write of
// 1 runs it once; 0 sends nothing (it is the value its record returns to).
// A refusal throws WrapperError("CAENHV_ExecComm failed: <wrapper text>");
// any other value is refused before the call with std::runtime_error.
// Objects are constant after construction and hold no lock; they offer what
// the driver's record generation and dispatch ask of an on/off parameter.
#ifndef MORVANE_CRATE_COMMAND_H
#define MORVANE_CRATE_COMMAND_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crateCommandPlan.h"
#include "crateHandle.h"

class ICrateCommand;
using CrateCommand = std::shared_ptr<ICrateCommand>;

class ICrateCommand {
public:
    static CrateCommand create(const CrateHandle &h, CrateCommandPlan p);
    ICrateCommand(const CrateHandle &h, CrateCommandPlan p);

    uint32_t getVal() const;
    void setVal(uint32_t value) const;

    const std::string &getCommand() const;
    std::string getMode() const;
    std::string getEpicsParamName() const;
    std::string getEpicsRecordName() const;
    std::string getEpicsDesc() const;
    // For console and trace lines: "crate command 'Kill'".
    std::string getPlace() const;
    // The bo record's states: the command's name when run, "Idle" at rest.
    const std::string &getOnState() const;
    const std::string &getOffState() const;

private:
    CrateHandle handle;
    CrateCommandPlan plan;
};

struct CrateCommands {
    int result = 0;                   // of CAENHV_GetExecCommList
    std::vector<CrateCommand> known;  // in the order of knownCrateCommands()
    // The other names the crate listed, in its order, as it gave them.
    std::vector<std::string> others;
};

// One CAENHV_GetExecCommList on the handle, with its console line
// ("function 'GetExecCommList' : CAENHV_GetExecCommList: <wrapper text>
// (num. <result>)").  A refused list gives no command.
CrateCommands discoverCrateCommands(const CrateHandle &handle);

#endif  // MORVANE_CRATE_COMMAND_H
