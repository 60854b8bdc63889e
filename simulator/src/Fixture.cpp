// The hvsim:: functions through which tests and the stand-in IOC drive the
// simulator.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "BoardReplacement.h"
#include "CrateJson.h"
#include "EventLink.h"
#include "Lookup.h"
#include "Noise.h"
#include "Reboot.h"
#include "SerialNumbers.h"
#include "SimState.h"

namespace hvsim {
namespace {

using detail::CrateState;
using detail::Session;
using detail::SessionStatus;
using detail::State;

// Runs `action` on the state with the mutex held and the crates loaded.
template <typename Action>
auto withState(Action action)
{
    // The mutex is a plain std::mutex, so an action must not call another function here that takes
    // it, such as calls() or crate(): the thread would lock it twice.
    State &s = detail::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    detail::catchUp(s);
    // The plain auto return type drops references, so callers receive copies and nothing they hold
    // points into the state once the mutex is released.
    return action(s);
}

// Throws std::runtime_error; being noreturn, it lets the helpers below dereference their pointer
// straight after the null check.
[[noreturn]] void missing(const std::string &what)
{
    throw std::runtime_error("hvsim: " + what);
}

// The reference points into the crate's own description, so it is for use inside a withState
// action only.
Board &boardAt(CrateState &crate, int slot)
{
    Board *board = detail::findBoard(crate.description, slot);
    if (board == nullptr) {
        missing("no board in slot " + std::to_string(slot));
    }
    return *board;
}

// `where` ends the error message, as in: no parameter "VMon" on slot 1 channel 2.
Parameter &parameterNamed(std::vector<Parameter> &parameters, const std::string &name,
                          const std::string &where)
{
    Parameter *parameter = detail::findParameter(parameters, name.c_str());
    if (parameter == nullptr) {
        missing("no parameter \"" + name + "\" " + where);
    }
    return *parameter;
}

// The model of a live channel runs up to now before a fixture function
// touches it.
Parameter &channelParameter(CrateState &crate, int slot, int channel, const std::string &name)
{
    // This comes before the lookup so that both a read and a write start from values as of now. It
    // works on the shared state directly, so the caller must already hold the mutex.
    detail::bringUpToDate(detail::state(), crate, slot, {channel});
    std::vector<Parameter> *parameters = detail::findChannel(boardAt(crate, slot), channel);
    if (parameters == nullptr) {
        missing("no channel " + std::to_string(channel) + " in slot " + std::to_string(slot));
    }
    return parameterNamed(*parameters, name,
                          "on slot " + std::to_string(slot) + " channel " + std::to_string(channel));
}

// Unlike channelParameter, this does not run the model first: a board value is taken as it is
// stored.
Parameter &boardParameter(CrateState &crate, int slot, const std::string &name)
{
    return parameterNamed(boardAt(crate, slot).parameters, name,
                          "on the board in slot " + std::to_string(slot));
}

// Boards built in code hold 32 bits; a build as release 6 serves 16 of them.
void checkSerials(const std::vector<CrateDescription> &crates)
{
    for (std::size_t c = 0; c < crates.size(); ++c) {
        const auto &slots = crates[c].slots;
        for (std::size_t slot = 0; slot < slots.size(); ++slot) {
            if (slots[slot] && !detail::servableSerial(slots[slot]->serial)) {
                throw std::invalid_argument("hvsim: crate " + std::to_string(c) + " slot " +
                                            std::to_string(slot) + ": serial number " +
                                            detail::serialOutOfRange(slots[slot]->serial));
            }
        }
    }
}

}  // namespace

void useCrate(const CrateDescription &crate)
{
    useCrates({crate});
}

void useCrates(const std::vector<CrateDescription> &crates)
{
    checkSerials(crates);
    State &s = detail::state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        detail::serveCrates(s, crates);
    }
    detail::joinEndedSenders();
}

void useCrateFile(const std::string &path)
{
    // The file is read in full before the mutex is taken, so a file that cannot be read throws
    // while the crates being served are still untouched.
    useCrates(detail::readCrateFile(path));
}

void reset()
{
    State &s = detail::state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        detail::applyEnvironment(s);
        detail::serveCrates(s, {});
        s.loaded = false;
        s.recordCalls = true;
    }
    detail::joinEndedSenders();
}

void addFault(const Fault &fault, std::size_t crateIndex)
{
    withState([&](State &s) {
        // Faults add up in the order they were given, and belong to the description, so crate()
        // returns them too.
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
    // Refusing other names here makes a misspelt call fail at once in the test, rather than leave
    // an answer that is never used.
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
        // Goes through every crate, while setRawAnswer adds to just one.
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
    // calls() returns a copy and has released the mutex by now, so the texts are built without
    // holding up other threads.
    for (const Call &call : calls()) {
        texts.push_back(call.toString());
    }
    return texts;
}

void setCallRecording(bool on)
{
    withState([on](State &s) {
        // Switching recording off keeps the calls recorded so far; clearCalls() removes them.
        s.recordCalls = on;
        return 0;
    });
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
    return withState([&](State &s) {
        CrateState &crate = detail::crateAt(s, crateIndex);
        // The whole crate is run up to now first, so the copy shows all its channels at the same
        // moment.
        detail::bringUpToDate(s, crate);
        return crate.description;
    });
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
        CrateState &crate = detail::crateAt(s, crateIndex);
        // channelParameter has already run the model up to now with the old value, so the time
        // that has passed is not recomputed with the new one. The value is stored as given, with
        // no check here against the parameter's range or mode.
        channelParameter(crate, slot, channel, name).value = value;
        detail::bringUpToDate(s, crate, slot, {channel});  // the new value takes effect at once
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
        // A property of the same name is overwritten whole, not just its value; an unknown name is
        // appended to the list.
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
        if (!reachable) {
            detail::closeCrateEventLinks(s, crateIndex);
        }
        return 0;
    });
    detail::joinEndedSenders();
}

void rebootCrate(double seconds, std::size_t crateIndex)
{
    if (!detail::Clock::isSpan(seconds)) {
        throw std::invalid_argument("hvsim: a reboot lasts 0 to 1e9 seconds, not " +
                                    std::to_string(seconds));
    }
    withState([&](State &s) {
        detail::crateAt(s, crateIndex);
        detail::reboot(s, crateIndex, s.clock.now(), detail::Clock::span(seconds));
        return 0;
    });
    detail::joinEndedSenders();
}

void replaceBoard(int slot, const std::string &model, std::uint32_t serial,
                  std::size_t crateIndex)
{
    if (model.empty()) {
        throw std::invalid_argument("hvsim: a board's model is not empty");
    }
    if (!detail::servableSerial(serial)) {
        throw std::invalid_argument("hvsim: serial number " + detail::serialOutOfRange(serial));
    }
    withState([&](State &s) {
        detail::replaceBoard(s, detail::crateAt(s, crateIndex), slot, model, serial);
        return 0;
    });
}

std::size_t openSessions(std::size_t crateIndex)
{
    return withState([&](State &s) {
        // The result is not needed. Without this lookup an index that matches no crate would
        // simply count 0 sessions.
        detail::crateAt(s, crateIndex);
        return static_cast<std::size_t>(
            std::count_if(s.sessions.begin(), s.sessions.end(), [&](const Session &session) {
                return session.crateIndex == crateIndex &&
                       session.status == SessionStatus::open;
            }));
    });
}

bool sessionOpen(int handle)
{
    return withState([&](State &s) {
        const Session *known = detail::session(s, handle);
        // A handle that was never given out and a session no longer open both give false.
        return known != nullptr && known->status == SessionStatus::open;
    });
}

void setChannelLoad(int slot, int channel, double ohms, std::size_t crateIndex)
{
    // Written as !(ohms > 0) so that NaN is refused along with zero and negative loads; infinity
    // passes that test and is caught by isfinite.
    if (!(ohms > 0) || !std::isfinite(ohms)) {
        throw std::invalid_argument("hvsim: a load must be more than 0 ohms and finite");
    }
    withState([&](State &s) {
        CrateState &crate = detail::crateAt(s, crateIndex);
        Board &board = boardAt(crate, slot);
        if (detail::findChannel(board, channel) == nullptr) {
            missing("no channel " + std::to_string(channel) + " in slot " + std::to_string(slot));
        }
        // The time up to now is worked out with the old load. Changing the load first would apply
        // it to time that had already passed.
        detail::bringUpToDate(s, crate, slot, {channel});
        const auto index = static_cast<std::size_t>(channel);
        // A board may list fewer loads than it has channels. With 2 loads and channel 5 the list
        // grows to 6: channels 2 to 4 get the default and channel 5 is set below.
        if (board.loads.size() <= index) {
            board.loads.resize(index + 1, defaultLoadOhms);
        }
        board.loads[index] = ohms;
        // Run again at once, so the new load counts from this moment and not from the next access.
        detail::bringUpToDate(s, crate, slot, {channel});
        return 0;
    });
}

void useManualClock()
{
    withState([](State &s) {
        s.clock.useManual();
        detail::eventClockMoved(s);
        return 0;
    });
}

void useRealClock()
{
    withState([](State &s) {
        s.clock.useReal();
        detail::eventClockMoved(s);
        return 0;
    });
}

bool usingManualClock()
{
    return withState([](State &s) { return s.clock.manual(); });
}

void advanceClock(double seconds)
{
    if (!detail::Clock::isSpan(seconds)) {
        throw std::invalid_argument("hvsim: the clock moves on by 0 to 1e9 seconds, not " +
                                    std::to_string(seconds));
    }
    const detail::Clock::Time step = detail::Clock::span(seconds);
    withState([&](State &s) {
        s.clock.advance(step);
        detail::beginScheduledReboots(s);
        detail::eventClockMoved(s);
        return 0;
    });
    detail::joinEndedSenders();
}

void setLatency(std::chrono::microseconds latency)
{
    if (latency.count() < 0) {
        throw std::invalid_argument("hvsim: a latency is not negative");
    }
    // Stored without the mutex, so a latency can be changed while another thread holds it, and
    // without loading the crates.
    detail::state().latencyMicroseconds = latency.count();
}

std::chrono::microseconds latency()
{
    return std::chrono::microseconds(detail::state().latencyMicroseconds.load());
}

void setLatencyPerValue(std::chrono::microseconds latency)
{
    if (latency.count() < 0) {
        throw std::invalid_argument("hvsim: a latency is not negative");
    }
    // Kept apart from the fixed latency: setting one leaves the other as it was.
    detail::state().latencyPerValueMicroseconds = latency.count();
}

std::chrono::microseconds latencyPerValue()
{
    return std::chrono::microseconds(detail::state().latencyPerValueMicroseconds.load());
}

void setNoise(double amplitude)
{
    if (!(amplitude >= 0 && amplitude <= 1)) {
        throw std::invalid_argument("hvsim: a noise amplitude is 0 to 1 (a fraction of the range), "
                                    "not " + std::to_string(amplitude));
    }
    withState([&](State &s) {
        s.noiseAmplitude = amplitude;
        return 0;
    });
}

double noise()
{
    return withState([](State &s) { return s.noiseAmplitude; });
}

void setNoiseSeed(std::optional<std::uint64_t> seed)
{
    withState([&](State &s) {
        s.noiseSeed = seed;
        detail::restartNoise(s);
        return 0;
    });
}

std::optional<std::uint64_t> noiseSeed()
{
    return withState([](State &s) { return s.noiseSeed; });
}

}  // namespace hvsim
