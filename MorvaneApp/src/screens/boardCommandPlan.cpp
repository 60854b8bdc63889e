// boardCommandPlan.cpp - the whole-board commands a board gets.
#include "boardCommandPlan.h"

#include <algorithm>
#include <optional>

#include "naming.h"
#include "recordTexts.h"

namespace {

ItemKind kindOfSetting(const std::string &compactName)
{
    return compactName == "PW" ? ItemKind::onOff : ItemKind::number;
}

// "S03" followed by separator, "ALL", separator and the compact name.
std::string commandName(char separator, size_t slot, const std::string &compactName)
{
    std::string name = "S";
    appendPaddedNumber(name, slot);
    name.push_back(separator);
    name.append("ALL");
    name.push_back(separator);
    name.append(compactName);
    return name;
}

std::optional<BoardCommandPlan> planFor(const BoardLayout &board, const std::string &compactName)
{
    if (board.channels.empty()) {
        return std::nullopt;
    }
    BoardCommandPlan plan;
    plan.kind = kindOfSetting(compactName);
    plan.slot = board.slot;
    for (const ChannelLayout &channel : board.channels) {
        const LayoutItem *setting = channel.find(compactName);
        if (setting == nullptr || setting->kind != plan.kind || !setting->writable()) {
            return std::nullopt;
        }
        // A channel without a range leaves the board's common range unknown.
        if (plan.kind == ItemKind::number && !isRecordRange(setting->min, setting->max)) {
            return std::nullopt;
        }
        if (plan.channels.empty()) {
            plan.param = setting->param;
            plan.min = setting->min;
            plan.max = setting->max;
            plan.units = setting->units;
            plan.onState = setting->onState;
            plan.offState = setting->offState;
        } else if (setting->param != plan.param || setting->units != plan.units) {
            return std::nullopt;
        }
        plan.min = std::max(plan.min, setting->min);
        plan.max = std::min(plan.max, setting->max);
        plan.channels.push_back(channel.number);
    }
    if (plan.kind == ItemKind::number && plan.min > plan.max) {
        return std::nullopt;
    }
    plan.epicsParamName = commandName('_', board.slot, compactName);
    plan.epicsRecordName = commandName(':', board.slot, compactName);
    plan.epicsDesc =
        "'Slot " + std::to_string(board.slot) + ", all channels, " + plan.param + " (WO)'";
    return plan;
}

}  // namespace

std::vector<BoardCommandPlan> boardCommandPlans(const BoardLayout &board)
{
    std::vector<BoardCommandPlan> plans;
    for (const char *setting : boardCommandSettings) {
        if (auto plan = planFor(board, setting)) {
            plans.push_back(std::move(*plan));
        }
    }
    return plans;
}
