#include "SimState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "Buffers.h"
#include "CrateJson.h"
#include "Environment.h"
#include "EventLink.h"
#include "Noise.h"
#include "Reboot.h"

namespace hvsim::detail {
namespace {

// The call log keeps the latest calls only, so that a long-running IOC on the
// simulator does not grow without bound.
constexpr std::size_t maxRecordedCalls = 100000;

}  // namespace

State &state()
{
    static State *const theState = [] {
        auto *created = new State;
        applyEnvironment(*created);
        return created;
    }();
    return *theState;
}

void applyEnvironment(State &s)
{
    const Environment &settings = environment();
    s.latencyMicroseconds = settings.latency.count();
    s.latencyPerValueMicroseconds = settings.latencyPerValue.count();
    if (settings.manualClock) {
        s.clock.useManual();
    } else {
        s.clock.useReal();
    }
    s.noiseAmplitude = settings.noise;
    s.noiseSeed = settings.noiseSeed;
    restartNoise(s);
    s.eventPeriod = settings.eventPeriod;
    s.eventKeepAlive = settings.eventKeepAlive;
}

void waitForTheLink(const State &s, int values)
{
    // A call that carries no values still costs as much as one with a single value. With 200 for
    // the call and 10 per value, five values wait 250 microseconds.
    const std::int64_t latency =
        s.latencyMicroseconds.load(std::memory_order_relaxed) +
        s.latencyPerValueMicroseconds.load(std::memory_order_relaxed) * std::max(values, 1);
    if (latency > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(latency));
    }
}

void ensureLoaded(State &s)
{
    if (s.loaded) {
        return;
    }
    const char *path = std::getenv("HVSIM_CRATE");
    if (path == nullptr || *path == '\0') {
        serveCrates(s, {defaultCrate()});
        return;
    }
    try {
        serveCrates(s, readCrateFile(path));
    } catch (const std::exception &error) {
        // Nothing is served; every log-in answers with this text.
        serveCrates(s, {});
        // Must follow serveCrates, which clears loadError. That call also sets loaded, so a bad
        // file is not read again on every call.
        s.loadError = std::string("HVSIM_CRATE: ") + error.what();
    }
}

// Loading comes first because it sets the due times that the second step checks.
void catchUp(State &s)
{
    ensureLoaded(s);
    beginScheduledReboots(s);
}

void serveCrates(State &s, std::vector<CrateDescription> crates)
{
    closeAllEventLinks(s);
    s.loaded = true;
    s.loadError.clear();
    s.crates.clear();
    const Clock::Time now = s.clock.now();
    for (auto &crate : crates) {
        CrateState served;
        served.description = std::move(crate);
        if (served.description.live) {
            served.channelModels = startLiveModel(served.description, now);
        }
        if (const auto &reboot = served.description.reboot) {
            served.rebootDue = now + Clock::span(reboot->at);
            served.rebootLasts = Clock::span(reboot->seconds);
        }
        s.crates.push_back(std::move(served));
    }
    s.sessions.clear();
    s.calls.clear();
    setText(s.loginError, resultText(resultNotLoggedIn));  // before any log-in failed
    forgetBuffers();
    restartNoise(s);
}

void record(State &s, const Call &call)
{
    if (!s.recordCalls) {
        return;
    }
    s.calls.push_back(call);
    if (s.calls.size() > maxRecordedCalls) {
        s.calls.pop_front();
    }
}

void setText(ErrorText &text, const std::string &message)
{
    // Longer messages are cut, leaving one byte for the terminator: at most 1023 characters of
    // 1024.
    const std::size_t length = std::min(message.size(), text.size() - 1);
    std::memcpy(text.data(), message.data(), length);
    text[length] = '\0';
}

void setHandleText(State &s, int handle, const std::string &message)
{
    if (handle < 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(handle);
    // Growing a deque at its end leaves the existing texts where they are. Handle 3 on an empty
    // deque creates four texts.
    while (s.errorTexts.size() <= index) {
        s.errorTexts.emplace_back();
    }
    setText(s.errorTexts[index], message);
}

// A lost session is returned as well, so the caller has to look at its status.
Session *session(State &s, int handle)
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= s.sessions.size()) {
        return nullptr;
    }
    Session &found = s.sessions[static_cast<std::size_t>(handle)];
    return found.status != SessionStatus::released ? &found : nullptr;
}

void bringUpToDate(State &s, CrateState &crate, int slot, const std::vector<int> &channels)
{
    if (!crate.channelModels.empty()) {
        advanceChannels(crate.description, crate.channelModels, slot, channels, s.clock.now());
    }
}

void bringUpToDate(State &s, CrateState &crate)
{
    if (!crate.channelModels.empty()) {
        advanceCrate(crate.description, crate.channelModels, s.clock.now());
    }
}

CrateState &crateAt(State &s, std::size_t crateIndex)
{
    if (crateIndex >= s.crates.size()) {
        std::string message = "hvsim: no crate " + std::to_string(crateIndex) + " (" +
                              std::to_string(s.crates.size()) + " served)";
        // With nothing served because loading failed, the message carries the reason too.
        if (!s.loadError.empty()) {
            message += "; " + s.loadError;
        }
        throw std::runtime_error(message);
    }
    return s.crates[crateIndex];
}

}  // namespace hvsim::detail
