// liveCrate.cpp - live benchmark crates.
#include "liveCrate.h"

#include "benchCrates.h"

namespace bench {

hvsim::CrateDescription liveBenchCrate(int boards, const std::string &address)
{
    hvsim::CrateDescription crate = benchCrate(boards, address);
    crate.live = true;
    return crate;
}

void rampEveryChannel(std::size_t crateIndex)
{
    const hvsim::CrateDescription crate = hvsim::crate(crateIndex);
    for (std::size_t slot = 0; slot < crate.slots.size(); ++slot) {
        if (!crate.slots[slot]) {
            continue;
        }
        const int s = static_cast<int>(slot);
        for (int channel = 0; channel < static_cast<int>(crate.slots[slot]->channels.size());
             ++channel) {
            hvsim::setChannelValue(s, channel, "RUp", 1, crateIndex);
            hvsim::setChannelValue(s, channel, "V0Set", 2500, crateIndex);
            hvsim::setChannelValue(s, channel, "Pw", 1, crateIndex);
            hvsim::setChannelValue(s, channel, "VMon", 0, crateIndex);
        }
    }
}

}  // namespace bench
