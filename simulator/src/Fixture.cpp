// The hvsim:: functions through which tests and the stand-in IOC drive the
// simulator.
#include <mutex>
#include <stdexcept>

#include "CrateJson.h"
#include "Lookup.h"
#include "SimState.h"

namespace hvsim {
namespace {

using detail::CrateState;
using detail::State;

// Runs `action` on the state with the mutex held and the crates loaded.
template <typename Action>
auto withState(Action action)
{
    State &s = detail::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    detail::ensureLoaded(s);
    return action(s);
}

[[noreturn]] void missing(const std::string &what)
{
    throw std::runtime_error("hvsim: " + what);
}

Board &boardAt(CrateState &crate, int slot)
{
    Board *board = detail::findBoard(crate.description, slot);
    if (board == nullptr) {
        missing("no board in slot " + std::to_string(slot));
    }
    return *board;
}

Parameter &parameterNamed(std::vector<Parameter> &parameters, const std::string &name,
                          const std::string &where)
{
    Parameter *parameter = detail::findParameter(parameters, name.c_str());
    if (parameter == nullptr) {
        missing("no parameter \"" + name + "\" " + where);
    }
    return *parameter;
}

Parameter &channelParameter(CrateState &crate, int slot, int channel, const std::string &name)
{
    std::vector<Parameter> *parameters = detail::findChannel(boardAt(crate, slot), channel);
    if (parameters == nullptr) {
        missing("no channel " + std::to_string(channel) + " in slot " + std::to_string(slot));
    }
    return parameterNamed(*parameters, name,
                          "on slot " + std::to_string(slot) + " channel " + std::to_string(channel));
}

Parameter &boardParameter(CrateState &crate, int slot, const std::string &name)
{
    return parameterNamed(boardAt(crate, slot).parameters, name,
                          "on the board in slot " + std::to_string(slot));
}

}  // namespace

void useCrate(const CrateDescription &crate)
{
    useCrates({crate});
}

void useCrates(const std::vector<CrateDescription> &crates)
{
    State &s = detail::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    detail::serveCrates(s, crates);
}

void useCrateFile(const std::string &path)
{
    useCrates(detail::readCrateFile(path));
}

void reset()
{
    State &s = detail::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    detail::serveCrates(s, {});
    s.loaded = false;
}

void addFault(const Fault &fault, std::size_t crateIndex)
{
    withState([&](State &s) {
        detail::crateAt(s, crateIndex).description.faults.push_back(fault);
        return 0;
    });
}

void clearFaults()
{
    withState([](State &s) {
        for (CrateState &crate : s.crates) {
            crate.description.faults.clear();
        }
        return 0;
    });
}

void setRawAnswer(const RawAnswer &answer, std::size_t crateIndex)
{
    if (answer.call != "CAENHV_GetSysPropList" && answer.call != "CAENHV_GetBdParamInfo" &&
        answer.call != "CAENHV_GetChParamInfo") {
        throw std::invalid_argument("hvsim: no raw answer for \"" + answer.call +
                                    "\" (only the name list calls have one)");
    }
    withState([&](State &s) {
        detail::crateAt(s, crateIndex).rawAnswers.push_back(answer);
        return 0;
    });
}

void clearRawAnswers()
{
    withState([](State &s) {
        for (CrateState &crate : s.crates) {
            crate.rawAnswers.clear();
        }
        return 0;
    });
}

std::vector<Call> calls()
{
    return withState([](State &s) { return std::vector<Call>(s.calls.begin(), s.calls.end()); });
}

std::vector<std::string> callStrings()
{
    std::vector<std::string> texts;
    for (const Call &call : calls()) {
        texts.push_back(call.toString());
    }
    return texts;
}

void clearCalls()
{
    withState([](State &s) {
        s.calls.clear();
        return 0;
    });
}

CrateDescription crate(std::size_t crateIndex)
{
    return withState([&](State &s) { return detail::crateAt(s, crateIndex).description; });
}

double channelValue(int slot, int channel, const std::string &name, std::size_t crateIndex)
{
    return withState([&](State &s) {
        return channelParameter(detail::crateAt(s, crateIndex), slot, channel, name).value;
    });
}

void setChannelValue(int slot, int channel, const std::string &name, double value,
                     std::size_t crateIndex)
{
    withState([&](State &s) {
        channelParameter(detail::crateAt(s, crateIndex), slot, channel, name).value = value;
        return 0;
    });
}

double boardValue(int slot, const std::string &name, std::size_t crateIndex)
{
    return withState(
        [&](State &s) { return boardParameter(detail::crateAt(s, crateIndex), slot, name).value; });
}

void setBoardValue(int slot, const std::string &name, double value, std::size_t crateIndex)
{
    withState([&](State &s) {
        boardParameter(detail::crateAt(s, crateIndex), slot, name).value = value;
        return 0;
    });
}

Property property(const std::string &name, std::size_t crateIndex)
{
    return withState([&](State &s) {
        auto &properties = detail::crateAt(s, crateIndex).description.properties;
        const Property *found = detail::findProperty(properties, name.c_str());
        if (found == nullptr) {
            missing("no property \"" + name + "\"");
        }
        return *found;
    });
}

void setProperty(const Property &property, std::size_t crateIndex)
{
    withState([&](State &s) {
        auto &properties = detail::crateAt(s, crateIndex).description.properties;
        if (Property *found = detail::findProperty(properties, property.name.c_str())) {
            *found = property;
        } else {
            properties.push_back(property);
        }
        return 0;
    });
}

void setReachable(bool reachable, std::size_t crateIndex)
{
    withState([&](State &s) {
        detail::crateAt(s, crateIndex).reachable = reachable;
        return 0;
    });
}

}  // namespace hvsim
