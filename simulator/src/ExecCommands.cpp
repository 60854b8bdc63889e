// The wrapper's crate commands: the list the crate offers and the two it
// carries out, Kill and ClearAlarm.
#include <algorithm>
#include <string>

#include "CAENHVWrapper.h"
#include "LiveModel.h"
#include "Lookup.h"
#include "Serve.h"

using namespace hvsim;
using namespace hvsim::detail;

namespace {

// The trip bits a crate latches until they are cleared or the channel is
// switched on again: external trip (6) and internal trip (9).
constexpr unsigned latchedTrips = (1u << 6) | statusTripped;

Request request(const char *function, int handle)
{
    Request r;
    r.call.function = function;
    r.call.handle = handle;
    return r;
}

// Every channel's Pw off at once.  On a live crate the outputs do not ramp
// down: they drop to 0, and the model works out IMon and the status bits
// from there.
void kill(State &s, CrateState &crate)
{
    bringUpToDate(s, crate);
    const bool live = !crate.channelModels.empty();
    for (auto &board : crate.description.slots) {
        if (!board) {
            continue;
        }
        for (std::vector<Parameter> &channel : board->channels) {
            Parameter *power = findParameter(channel, "Pw");
            if (power == nullptr) {
                continue;
            }
            power->value = 0;
            if (Parameter *vMon = findParameter(channel, "VMon"); live && vMon != nullptr) {
                vMon->value = 0;
            }
        }
    }
    bringUpToDate(s, crate);
}

// The latched trip bits of every channel status word cleared; a tripped
// channel stays off until it is switched on.
void clearAlarm(State &s, CrateState &crate)
{
    bringUpToDate(s, crate);
    for (auto &board : crate.description.slots) {
        if (!board) {
            continue;
        }
        for (std::vector<Parameter> &channel : board->channels) {
            for (Parameter &parameter : channel) {
                if (parameter.type == typeChStatus) {
                    const auto word = static_cast<unsigned>(parameter.value);
                    parameter.value = word & ~latchedTrips;
                }
            }
        }
    }
}

}  // namespace

extern "C" {

CAENHVRESULT CAENHV_GetExecCommList(int handle, ushort *NumComm, char **CommNameList)
{
    return serve(request("CAENHV_GetExecCommList", handle), [&](CrateState &crate) {
        if (NumComm == nullptr || CommNameList == nullptr) {
            return refuse(resultInvalidParameter, "missing count or list argument");
        }
        return answerNameList(crate, "CAENHV_GetExecCommList", crate.description.commands,
                              NumComm, CommNameList);
    });
}

CAENHVRESULT CAENHV_ExecComm(int handle, const char *CommName)
{
    Request r = request("CAENHV_ExecComm", handle);
    r.call.command = textOf(CommName);
    const std::string command = r.call.command;
    return serve(std::move(r), [&](CrateState &crate) {
        if (CommName == nullptr) {
            return refuse(resultInvalidParameter, "missing command name");
        }
        const auto &listed = crate.description.commands;
        if (std::find(listed.begin(), listed.end(), command) == listed.end()) {
            return refuse(resultExecNotFound);
        }
        if (command == "Kill") {
            kill(state(), crate);
        } else if (command == "ClearAlarm") {
            clearAlarm(state(), crate);
        } else {
            return refuse(resultNotYetImplemented);
        }
        return Answer{};
    });
}

}  // extern "C"
