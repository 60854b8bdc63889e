// The live model of a powered crate: each channel's output follows its
// settings over time (see simulator/README.md, "The live model").  Channels
// are independent, so each is brought up to date only when a call touches it,
// over the whole interval since it was last, in closed form: the result does
// not depend on how often it is looked at.
#ifndef HVSIM_LIVEMODEL_H
#define HVSIM_LIVEMODEL_H

#include <cstddef>
#include <limits>
#include <vector>

#include "Clock.h"
#include "hvsim/Simulator.h"

namespace hvsim::detail {

// Channel status bits the model sets.
constexpr unsigned statusOn = 1u << 0;
constexpr unsigned statusRampingUp = 1u << 1;
constexpr unsigned statusRampingDown = 1u << 2;
constexpr unsigned statusOverCurrent = 1u << 3;
constexpr unsigned statusMaxV = 1u << 7;
constexpr unsigned statusTripped = 1u << 9;

struct ChannelModel {
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    // Where the channel's parameters are in its list; none when it lacks one.
    std::size_t v0Set = none, i0Set = none, rampUp = none, rampDown = none, trip = none,
                softMax = none, vMon = none, iMon = none, status = none, power = none,
                powerDown = none;
    Clock::Time evaluatedAt{0};
    double overCurrentFor = 0;  // seconds in over-current while on
    bool wasOn = false;         // Pw at the last evaluation

    // A channel takes part when it has V0Set, VMon and Pw.
    bool modelled() const { return v0Set != none && vMon != none && power != none; }
};

using CrateModel = std::vector<std::vector<ChannelModel>>;  // by slot, then channel

// The model of every channel of a live crate, settled at `now`.  Gives every
// board one load per channel (defaultLoadOhms where none is given).
CrateModel startLiveModel(CrateDescription &crate, Clock::Time now);
// The same for one board (a board put into a slot of a live crate).
std::vector<ChannelModel> startBoardModel(Board &board, Clock::Time now);

// Brings these channels of a slot up to `now`; slots and channels that do not
// exist are left alone, as is everything when the model is empty.
void advanceChannels(CrateDescription &crate, CrateModel &model, int slot,
                     const std::vector<int> &channels, Clock::Time now);
void advanceCrate(CrateDescription &crate, CrateModel &model, Clock::Time now);

}  // namespace hvsim::detail

#endif  // HVSIM_LIVEMODEL_H
