/*
 * Works out a channel's output voltage, current and status bits for a given moment and writes them
 * back into the channel's own parameter list. The start functions find each channel's parameters
 * once and settle them with zero elapsed time; the advance functions later hand the time since the
 * last evaluation to evaluate, which walks through it event by event. An evaluation applies the
 * present settings to its whole interval, so a channel has to be advanced to the current time
 * before one of its settings is changed.
 */
#include "LiveModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "Lookup.h"

namespace hvsim::detail {
namespace {

// The trip bit is not among these: it has to outlast the evaluation that set it, while these are
// worked out afresh each time.
constexpr unsigned modelledBits =
    statusOn | statusRampingUp | statusRampingDown | statusOverCurrent | statusMaxV;
constexpr double never = std::numeric_limits<double>::infinity();
constexpr double atOnce = std::numeric_limits<double>::infinity();  // a rate

// Events of one evaluation: the current limit crossed, a trip, the target
// reached, and after a trip the limit and zero again.  More means a fault
// of the model; the guard keeps it from hanging a call.
constexpr int maxEvents = 16;

// value * 10^exponent, exact for the exponents parameters have.
double scaled(double value, int exponent)
{
    double power = 1;
    for (int i = 0; i < std::abs(exponent); ++i) {
        power *= 10;
    }
    return exponent >= 0 ? value * power : value / power;
}

// Gives a position rather than a pointer, so it still holds after the list is copied or moved,
// though not after it is reordered.
std::size_t indexOf(std::vector<Parameter> &parameters, const char *name)
{
    const Parameter *found = findParameter(parameters, name);
    return found == nullptr ? ChannelModel::none
                            : static_cast<std::size_t>(found - parameters.data());
}

const Parameter *at(const std::vector<Parameter> &parameters, std::size_t index)
{
    return index == ChannelModel::none ? nullptr : &parameters[index];
}

// Clamping keeps the conversion defined for values outside 32 bits: -1 becomes 0 and 5e9 becomes
// 4294967295.
std::uint32_t statusWord(double value)
{
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, 4294967295.0));
}

bool usable(double load)
{
    return load > 0 && std::isfinite(load);
}

// What the channel is set to; constant over an evaluation.
struct Settings {
    double setVoltage = 0;                      // V0Set, at most SVMax, at least 0
    bool aboveSoftMax = false;                  // V0Set > SVMax
    double rampUp = atOnce, rampDown = atOnce;  // V/s
    double tripAfter = never;                   // s
    double limitVoltage = never;                // VMon above which IMon exceeds I0Set
    bool killOnTrip = false;
};

// An absent, zero or negative rate means a jump: dividing a distance by infinity gives a ramp time
// of zero.
double rate(const Parameter *parameter)
{
    return parameter != nullptr && parameter->value > 0 ? parameter->value : atOnce;
}

Settings settingsOf(const std::vector<Parameter> &p, const ChannelModel &m, double load)
{
    Settings settings;
    double voltage = p[m.v0Set].value;
    if (const Parameter *softMax = at(p, m.softMax)) {
        settings.aboveSoftMax = voltage > softMax->value;
        voltage = std::min(voltage, softMax->value);
    }
    settings.setVoltage = std::max(voltage, 0.0);
    settings.rampUp = rate(at(p, m.rampUp));
    settings.rampDown = rate(at(p, m.rampDown));
    if (const Parameter *trip = at(p, m.trip)) {
        settings.tripAfter = std::max(trip->value, 0.0);
    }
    if (const Parameter *limit = at(p, m.i0Set); limit != nullptr && usable(load)) {
        // The difference of the exponents brings current times load into VMon's unit. With I0Set
        // 10 at exponent -6, VMon at exponent 0 and a load of 1e7 ohms, the limit is 1e8 / 1e6 =
        // 100.
        settings.limitVoltage = scaled(limit->value * load, limit->exp - p[m.vMon].exp);
    }
    const Parameter *powerDown = at(p, m.powerDown);
    settings.killOnTrip = powerDown != nullptr && powerDown->value == 0;
    return settings;
}

// Brings one channel `elapsed` seconds on: the output ramps piecewise
// linearly, so each stretch up to the next event (target reached, current
// limit crossed, trip) is taken whole.
void evaluate(std::vector<Parameter> &p, ChannelModel &m, double load, double elapsed)
{
    Parameter &power = p[m.power];
    Parameter &vMon = p[m.vMon];
    Parameter *status = m.status == ChannelModel::none ? nullptr : &p[m.status];
    std::uint32_t word = status != nullptr ? statusWord(status->value) : 0;
    bool on = power.value != 0;
    if (on && !m.wasOn) {
        word &= ~statusTripped;  // switching on again clears a trip
        m.overCurrentFor = 0;
    }
    const Settings set = settingsOf(p, m, load);
    const double limit = set.limitVoltage;
    double v = vMon.value;
    // Example: from 0 with target 100, RUp 10, RDWn 20, limit 60, Trip 2 and 10 s to cover. The
    // limit is reached after 6 s; 2 s later the channel trips at 80 and turns towards 0; after 1 s
    // more it passes 60 again, and the last second brings it to 40.
    for (int event = 0; event < maxEvents; ++event) {
        const double target = on ? set.setVoltage : 0;
        const bool up = v < target;
        const bool down = v > target;
        const double speed = up ? set.rampUp : set.rampDown;
        // A rising output exactly at the limit already counts as over, because the coming stretch
        // lies above it; a resting or falling one does not.
        const bool over = v > limit || (v == limit && up);
        if (!on || !over) {
            m.overCurrentFor = 0;
        }
        // The comparisons are strict so that an output standing on the limit does not count as
        // crossing it again, which would repeat zero-length steps.
        const bool crossing =
            (up && v < limit && limit < target) || (down && target < limit && limit < v);
        const double toTarget = up || down ? std::abs(target - v) / speed : never;
        const double toLimit = crossing ? std::abs(limit - v) / speed : never;
        const double toTrip = on && over ? std::max(set.tripAfter - m.overCurrentFor, 0.0) : never;
        const double step = std::min({elapsed, toTarget, toLimit, toTrip});
        // Assigning the limit or target itself, not a computed sum, keeps rounding out, so the
        // equality tests of the next pass hold. The limit goes first: with an infinite rate both
        // times are 0, and the limit must not be skipped.
        if (step == toLimit) {
            v = limit;
        } else if (step == toTarget) {
            v = target;
        } else if (up) {
            v = std::min(v + speed * step, target);
        } else if (down) {
            v = std::max(v - speed * step, target);
        }
        if (on && over) {
            m.overCurrentFor += step;
        }
        elapsed -= step;
        const bool trips = step == toTrip;
        if (trips) {
            on = false;
            power.value = 0;
            word |= statusTripped;
            m.overCurrentFor = 0;
            // With PDwn at 0 the output drops at once; otherwise, or without PDwn, the next passes
            // ramp it down.
            if (set.killOnTrip) {
                v = 0;
            }
        }
        if (!trips && step != toLimit && step != toTarget) {
            break;  // the interval is used up
        }
    }
    vMon.value = v;
    if (m.iMon != ChannelModel::none) {
        Parameter &iMon = p[m.iMon];
        iMon.value = usable(load) ? scaled(v, vMon.exp - iMon.exp) / load : 0;
    }
    // A trip in the loop may have switched the channel off, so the target is worked out again.
    const double target = on ? set.setVoltage : 0;
    std::uint32_t bits = 0;
    bits |= on || v > 0 ? statusOn : 0;
    bits |= v < target ? statusRampingUp : 0;
    bits |= v > target ? statusRampingDown : 0;
    bits |= v > limit ? statusOverCurrent : 0;
    bits |= on && set.aboveSoftMax ? statusMaxV : 0;
    if (status != nullptr) {
        status->value = (word & ~modelledBits) | bits;
    }
    m.wasOn = on;
}

ChannelModel modelOf(std::vector<Parameter> &parameters, Clock::Time now)
{
    ChannelModel m;
    m.v0Set = indexOf(parameters, "V0Set");
    m.i0Set = indexOf(parameters, "I0Set");
    m.rampUp = indexOf(parameters, "RUp");
    m.rampDown = indexOf(parameters, "RDWn");
    m.trip = indexOf(parameters, "Trip");
    m.softMax = indexOf(parameters, "SVMax");
    m.vMon = indexOf(parameters, "VMon");
    m.iMon = indexOf(parameters, "IMon");
    m.status = indexOf(parameters, "Status");
    m.power = indexOf(parameters, "Pw");
    m.powerDown = indexOf(parameters, "PDwn");
    m.evaluatedAt = now;
    // The indexes may be used only after this check, since none lies outside the list. Taking over
    // Pw here means a channel that starts switched on is not seen as newly switched on, and keeps
    // a trip bit it came with.
    if (m.modelled()) {
        m.wasOn = parameters[m.power].value != 0;
    }
    return m;
}

void advance(Board &board, std::vector<ChannelModel> &models, std::size_t channel, Clock::Time now)
{
    ChannelModel &m = models[channel];
    if (!m.modelled()) {
        return;
    }
    double elapsed = 0;
    // If the clock has not moved on, evaluatedAt stays, so no time is counted twice; the
    // evaluation still runs and applies settings that act at once.
    if (now > m.evaluatedAt) {
        elapsed = std::chrono::duration<double>(now - m.evaluatedAt).count();
        m.evaluatedAt = now;
    }
    const double load = channel < board.loads.size() ? board.loads[channel] : defaultLoadOhms;
    evaluate(board.channels[channel], m, load, elapsed);
}

}  // namespace

CrateModel startLiveModel(CrateDescription &crate, Clock::Time now)
{
    CrateModel model(crate.slots.size());
    for (std::size_t slot = 0; slot < crate.slots.size(); ++slot) {
        if (crate.slots[slot]) {
            model[slot] = startBoardModel(*crate.slots[slot], now);
        }
    }
    return model;
}

std::vector<ChannelModel> startBoardModel(Board &board, Clock::Time now)
{
    std::vector<ChannelModel> models;
    // Keeps the loads that are given, fills in missing ones and drops any beyond the last channel.
    board.loads.resize(board.channels.size(), defaultLoadOhms);
    for (std::size_t channel = 0; channel < board.channels.size(); ++channel) {
        models.push_back(modelOf(board.channels[channel], now));
        advance(board, models, channel, now);
    }
    return models;
}

void advanceChannels(CrateDescription &crate, CrateModel &model, int slot,
                     const std::vector<int> &channels, Clock::Time now)
{
    Board *board = findBoard(crate, slot);
    if (board == nullptr || static_cast<std::size_t>(slot) >= model.size()) {
        return;
    }
    std::vector<ChannelModel> &models = model[static_cast<std::size_t>(slot)];
    for (int channel : channels) {
        if (channel >= 0 && static_cast<std::size_t>(channel) < models.size()) {
            advance(*board, models, static_cast<std::size_t>(channel), now);
        }
    }
}

void advanceCrate(CrateDescription &crate, CrateModel &model, Clock::Time now)
{
    for (std::size_t slot = 0; slot < model.size() && slot < crate.slots.size(); ++slot) {
        if (crate.slots[slot]) {
            for (std::size_t channel = 0; channel < model[slot].size(); ++channel) {
                advance(*crate.slots[slot], model[slot], channel, now);
            }
        }
    }
}

}  // namespace hvsim::detail
