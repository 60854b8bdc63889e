// The wrapper's board and channel parameters: name lists, properties, values.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "CAENHVWrapper.h"
#include "Lookup.h"
#include "Noise.h"
#include "Serve.h"
#include "Values.h"

using namespace hvsim;
using namespace hvsim::detail;

namespace {

Request request(const char *function, int handle, int slot, const char *parameter = nullptr)
{
    Request r;
    r.call.function = function;
    r.call.handle = handle;
    r.call.slot = slot;
    r.call.parameter = textOf(parameter);
    r.call.slots = {slot};
    return r;
}

// A null list gives an empty vector whatever the count, so a request can be built before
// listsMissing() has refused the call.
std::vector<int> listed(ushort count, const ushort *list)
{
    return list == nullptr ? std::vector<int>{} : std::vector<int>(list, list + count);
}

// Each item of a value list (a slot of a board call, a channel of a channel
// call) resolved to its parameter, or the refusal of the first that fails.
struct Resolved {
    // These point into the crate's own parameter vectors, so a Resolved must not outlive a change
    // to those vectors. The entry points build it and use it up within one lambda.
    std::vector<Parameter *> parameters;
    // When this is set, `parameters` still holds the items before the one that failed.
    std::optional<Answer> refusal;
};

// `parametersOf(item, refusal)` gives the item's parameter list, or null with
// the refusal set.
template <typename ParametersOf>
Resolved resolve(const std::vector<int> &items, const char *name, ParametersOf parametersOf)
{
    Resolved resolved;
    // The first failing item ends the walk, so with slots {0, 2, 9} and no board in 2 and 9 the
    // refusal is the one for slot 2, and only slot 0's parameter is listed.
    for (int item : items) {
        Answer refusal;
        std::vector<Parameter> *parameters = parametersOf(item, refusal);
        if (parameters == nullptr) {
            resolved.refusal = refusal;
            return resolved;
        }
        Parameter *parameter = findParameter(*parameters, name);
        if (parameter == nullptr) {
            resolved.refusal = refuse(resultParNotFound);
            return resolved;
        }
        // Items are added in list order and none is skipped, which keeps parameters[i] matched to
        // item i of the caller's value buffer. An item listed twice gives the same pointer twice.
        resolved.parameters.push_back(parameter);
    }
    return resolved;
}

// Each value read is a reading: noise on a read-only numeric one, a new draw
// for each (none when the read is refused).
Answer getValues(State &s, const Resolved &resolved, void *values)
{
    if (resolved.refusal) {
        return *resolved.refusal;
    }
    for (const Parameter *parameter : resolved.parameters) {
        if (auto refusal = refusedRead(*parameter)) {
            return *refusal;
        }
    }
    for (std::size_t i = 0; i < resolved.parameters.size(); ++i) {
        const Parameter &parameter = *resolved.parameters[i];
        putParameterValue(parameter, reading(s, parameter), values, i);
    }
    return {};
}

// All values are checked before any is taken.
Answer setValues(const Resolved &resolved, const void *values)
{
    if (resolved.refusal) {
        return *resolved.refusal;
    }
    std::vector<double> taken;
    for (std::size_t i = 0; i < resolved.parameters.size(); ++i) {
        taken.push_back(takeParameterValue(*resolved.parameters[i], values, i));
        // The check looks at the value just taken; leaving here drops `taken`, and no parameter
        // has changed yet, not even those that passed.
        if (auto refusal = refusedWrite(*resolved.parameters[i], taken.back())) {
            return *refusal;
        }
    }
    // Values are stored in list order, so for a channel listed twice the later one stays: channels
    // {3, 3} with 100 and 200 end at 200, though both values had to pass the check.
    for (std::size_t i = 0; i < resolved.parameters.size(); ++i) {
        resolved.parameters[i]->value = taken[i];
    }
    return {};
}

// The values a Set call received, as far as their parameters are known.
std::string describeValues(const Resolved &resolved, const void *values)
{
    std::string text;
    // The refusal is not looked at: if the third of three items is unknown, the text holds the
    // first two values joined by a comma. If the first is unknown, it is empty.
    for (std::size_t i = 0; i < resolved.parameters.size(); ++i) {
        const Parameter &parameter = *resolved.parameters[i];
        text += (i == 0 ? "" : ",") +
                formatParameterValue(parameter, takeParameterValue(parameter, values, i));
    }
    return text;
}

auto boardsOf(CrateState &crate)
{
    // The crate is captured by reference, so the returned function may be used only while that
    // CrateState is there, as it is inside a serve() lambda.
    return [&crate](int slot, Answer &refusal) -> std::vector<Parameter> * {
        Board *board = findBoard(crate.description, slot);
        if (board == nullptr) {
            refusal = refuse(resultSlotNotPresent);
            return nullptr;
        }
        return &board->parameters;
    };
}

auto channelsOf(CrateState &crate, int slot)
{
    // The slot is captured by value because the argument is gone once channelsOf() has returned.
    // Only the crate is held by reference.
    return [&crate, slot](int channel, Answer &refusal) -> std::vector<Parameter> * {
        // The board is looked up anew for each channel, and a missing board is refused before the
        // channel number is considered.
        Board *board = findBoard(crate.description, slot);
        if (board == nullptr) {
            refusal = refuse(resultSlotNotPresent);
            return nullptr;
        }
        std::vector<Parameter> *parameters = findChannel(*board, channel);
        if (parameters == nullptr) {
            // The vendor's list has no code of its own for a channel the
            // board does not have: it is a function parameter not valid.
            refusal = refuse(resultInvalidParameter, "no channel " + std::to_string(channel) +
                                                         " in slot " + std::to_string(slot));
        }
        return parameters;
    };
}

bool listsMissing(ushort count, const void *list, const void *values)
{
    // With a count of 0 neither pointer is needed: null lists are accepted, nothing resolves, and
    // the call succeeds without touching the buffer.
    return count > 0 && (list == nullptr || values == nullptr);
}

Request boardValueRequest(const char *function, int handle, ushort slotNum,
                          const ushort *slotList, const char *ParName)
{
    Request r = request(function, handle, -1, ParName);
    r.call.slots = listed(slotNum, slotList);
    r.call.slot = r.call.slots.empty() ? -1 : r.call.slots.front();
    r.call.count = slotNum;
    return r;
}

Request channelValueRequest(const char *function, int handle, ushort slot, const char *ParName,
                            ushort ChNum, const ushort *ChList)
{
    Request r = request(function, handle, slot, ParName);
    r.call.channels = listed(ChNum, ChList);
    r.call.channel = r.call.channels.empty() ? -1 : r.call.channels.front();
    r.call.count = ChNum;
    return r;
}

}  // namespace

extern "C" {

CAENHVRESULT CAENHV_GetBdParamInfo(int handle, ushort slot, char **ParNameList)
{
    return serve(request("CAENHV_GetBdParamInfo", handle, slot), [&](CrateState &crate) {
        if (ParNameList == nullptr) {
            return refuse(resultInvalidParameter, "missing list argument");
        }
        // The raw answer is looked up before the slot is judged, so one can be given even for a
        // slot without a board.
        const RawAnswer *raw = findRawAnswer(crate, "CAENHV_GetBdParamInfo", slot);
        const Board *board = findBoard(crate.description, slot);
        if (raw == nullptr && board == nullptr) {
            return refuse(resultSlotNotPresent);
        }
        // The board is dereferenced only when there is no raw answer, and the test above has then
        // made sure that there is a board.
        char *buffer = raw != nullptr ? rawBuffer(*raw) : nameFields(board->parameters);
        // The caller's pointer is set only after this check, so it keeps its old value when the
        // call fails.
        if (buffer == nullptr) {
            return refuse(resultMemoryFault);
        }
        *ParNameList = buffer;
        return Answer{};
    });
}

CAENHVRESULT CAENHV_GetBdParamProp(int handle, ushort slot, const char *ParName,
                                   const char *PropName, void *retval)
{
    Request r = request("CAENHV_GetBdParamProp", handle, slot, ParName);
    r.call.property = textOf(PropName);
    return serve(std::move(r), [&](CrateState &crate) {
        Board *board = findBoard(crate.description, slot);
        // The slot is judged before the parameter name, so a wrong name in an empty slot is
        // answered with the slot's result.
        if (board == nullptr) {
            return refuse(resultSlotNotPresent);
        }
        const Parameter *parameter = findParameter(board->parameters, ParName);
        if (parameter == nullptr) {
            return refuse(resultParNotFound);
        }
        return putParameterProperty(*parameter, PropName, retval);
    });
}

CAENHVRESULT CAENHV_GetBdParam(int handle, ushort slotNum, const ushort *slotList,
                               const char *ParName, void *ParValList)
{
    Request r = boardValueRequest("CAENHV_GetBdParam", handle, slotNum, slotList, ParName);
    const std::vector<int> slots = r.call.slots;
    return serve(std::move(r), [&](CrateState &crate) {
        if (listsMissing(slotNum, slotList, ParValList)) {
            return refuse(resultInvalidParameter, "missing slot or value list");
        }
        return getValues(state(), resolve(slots, ParName, boardsOf(crate)), ParValList);
    });
}

CAENHVRESULT CAENHV_SetBdParam(int handle, ushort slotNum, const ushort *slotList,
                               const char *ParName, void *ParValList)
{
    Request r = boardValueRequest("CAENHV_SetBdParam", handle, slotNum, slotList, ParName);
    const std::vector<int> slots = r.call.slots;
    auto describe = [&](CrateState &crate, Call &call) {
        if (!listsMissing(slotNum, slotList, ParValList)) {
            call.value = describeValues(resolve(slots, ParName, boardsOf(crate)), ParValList);
        }
    };
    return serve(std::move(r), describe, [&](CrateState &crate) {
        if (listsMissing(slotNum, slotList, ParValList)) {
            return refuse(resultInvalidParameter, "missing slot or value list");
        }
        return setValues(resolve(slots, ParName, boardsOf(crate)), ParValList);
    });
}

CAENHVRESULT CAENHV_GetChParamInfo(int handle, ushort slot, ushort Ch, char **ParNameList,
                                   int *ParNumber)
{
    Request r = request("CAENHV_GetChParamInfo", handle, slot);
    r.call.channel = Ch;
    r.call.channels = {Ch};
    return serve(std::move(r), [&](CrateState &crate) {
        if (ParNameList == nullptr || ParNumber == nullptr) {
            return refuse(resultInvalidParameter, "missing list or count argument");
        }
        if (const RawAnswer *raw = findRawAnswer(crate, "CAENHV_GetChParamInfo", slot, Ch)) {
            char *buffer = rawBuffer(*raw);
            if (buffer == nullptr) {
                return refuse(resultMemoryFault);
            }
            *ParNameList = buffer;
            *ParNumber = raw->count;
            return Answer{};
        }
        Answer refusal;
        const std::vector<Parameter> *parameters = channelsOf(crate, slot)(Ch, refusal);
        if (parameters == nullptr) {
            return refusal;
        }
        char *buffer = nameFields(*parameters);
        if (buffer == nullptr) {
            return refuse(resultMemoryFault);
        }
        *ParNameList = buffer;
        *ParNumber = static_cast<int>(parameters->size());
        return Answer{};
    });
}

CAENHVRESULT CAENHV_GetChParamProp(int handle, ushort slot, ushort Ch, const char *ParName,
                                   const char *PropName, void *retval)
{
    Request r = request("CAENHV_GetChParamProp", handle, slot, ParName);
    r.call.channel = Ch;
    r.call.channels = {Ch};
    r.call.property = textOf(PropName);
    return serve(std::move(r), [&](CrateState &crate) {
        const Resolved resolved = resolve({Ch}, ParName, channelsOf(crate, slot));
        if (resolved.refusal) {
            return *resolved.refusal;
        }
        return putParameterProperty(*resolved.parameters.front(), PropName, retval);
    });
}

CAENHVRESULT CAENHV_GetChParam(int handle, ushort slot, const char *ParName, ushort ChNum,
                               const ushort *ChList, void *ParValList)
{
    Request r = channelValueRequest("CAENHV_GetChParam", handle, slot, ParName, ChNum, ChList);
    const std::vector<int> channels = r.call.channels;
    return serve(std::move(r), [&](CrateState &crate) {
        if (listsMissing(ChNum, ChList, ParValList)) {
            return refuse(resultInvalidParameter, "missing channel or value list");
        }
        bringUpToDate(state(), crate, slot, channels);
        return getValues(state(), resolve(channels, ParName, channelsOf(crate, slot)),
                         ParValList);
    });
}

CAENHVRESULT CAENHV_SetChParam(int handle, ushort slot, const char *ParName, ushort ChNum,
                               const ushort *ChList, void *ParValList)
{
    Request r = channelValueRequest("CAENHV_SetChParam", handle, slot, ParName, ChNum, ChList);
    const std::vector<int> channels = r.call.channels;
    auto describe = [&](CrateState &crate, Call &call) {
        if (!listsMissing(ChNum, ChList, ParValList)) {
            call.value =
                describeValues(resolve(channels, ParName, channelsOf(crate, slot)), ParValList);
        }
    };
    return serve(std::move(r), describe, [&](CrateState &crate) {
        if (listsMissing(ChNum, ChList, ParValList)) {
            return refuse(resultInvalidParameter, "missing channel or value list");
        }
        // The model runs up to now on the old settings, and at once on the new.
        bringUpToDate(state(), crate, slot, channels);
        const Answer answer =
            setValues(resolve(channels, ParName, channelsOf(crate, slot)), ParValList);
        bringUpToDate(state(), crate, slot, channels);
        return answer;
    });
}

}  // extern "C"
