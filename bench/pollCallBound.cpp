// pollCallBound.cpp - the fewest wrapper calls of a poll cycle.
#include "pollCallBound.h"

#include <set>
#include <string>

namespace bench {
namespace {

bool readable(unsigned mode)
{
    return mode != hvsim::modeWO;
}

bool servedChannelType(unsigned type)
{
    return type == hvsim::typeNumeric || type == hvsim::typeOnOff || type == hvsim::typeChStatus ||
           type == hvsim::typeBinary;
}

}  // namespace

std::size_t pollCallBound(const hvsim::CrateDescription &crate)
{
    std::size_t bound = 0;
    std::set<std::string> boardNames;
    for (const auto &slot : crate.slots) {
        if (!slot) {
            continue;
        }
        std::set<std::string> channelNames;
        for (const auto &channel : slot->channels) {
            for (const auto &parameter : channel) {
                if (readable(parameter.mode) && servedChannelType(parameter.type)) {
                    channelNames.insert(parameter.name);
                }
            }
        }
        bound += channelNames.size();
        for (const auto &parameter : slot->parameters) {
            if (readable(parameter.mode) && parameter.type <= hvsim::typeBdStatus) {
                boardNames.insert(parameter.name);
            }
        }
    }
    bound += boardNames.size();
    for (const auto &property : crate.properties) {
        bound += readable(property.mode) ? 1 : 0;
    }
    return bound;
}

}  // namespace bench
