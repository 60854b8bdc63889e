// crateReadings.cpp - the list reads of a whole crate at start-up.
#include "crateReadings.h"

#include <vector>

#include "crate.h"
#include "listReadPlan.h"
#include "listReads.h"
#include "naming.h"

namespace {

// Each place of a list is known by its position alone.
struct Listed {};

}  // namespace

CrateReadings CrateReadings::read(const ICrate &crate)
{
    CrateReadings readings;
    const int32_t handle = crate.getHandle();
    // Only write-only items are never read: an item of a mode the crate
    // does not name is tried.
    const ListReadPlan<Listed> plan =
        ListReadPlan<Listed>::of(crate, [](const auto &parameter) -> std::optional<Listed> {
            if (parameter->getModeCode() == writeOnlyMode) {
                return std::nullopt;
            }
            return Listed{};
        });
    for (const auto &[key, list] : plan.channelLists()) {
        const auto &[slot, param] = key;
        ListValues values(list.places.size());
        if (readChannelList(handle, slot, param, list.places, values) != 0) {
            continue;
        }
        for (size_t i = 0; i < list.places.size(); ++i) {
            readings.words_[Place{slot, list.places[i], param}] = values.word(i);
        }
    }
    for (const auto &[param, list] : plan.boardLists()) {
        ListValues values(list.places.size());
        if (readBoardList(handle, list.places, param, values) != 0) {
            continue;
        }
        for (size_t i = 0; i < list.places.size(); ++i) {
            readings.words_[Place{list.places[i], boardLevel, param}] = values.word(i);
        }
    }
    return readings;
}
