#include "BoardReplacement.h"

#include <optional>
#include <stdexcept>

#include "DefaultCrate.h"

namespace hvsim::detail {
namespace {

// "slots 0 to 3", "slot 0 only", "no slots"
std::string slotsOf(std::size_t count)
{
    if (count == 0) {
        return "no slots";
    }
    return count == 1 ? "slot 0 only" : "slots 0 to " + std::to_string(count - 1);
}

Board &occupiedSlot(CrateDescription &crate, int slot)
{
    const std::size_t slots = crate.slots.size();
    // The negative case is tested first, since the cast would turn -1 into a huge index.
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots) {
        throw std::runtime_error("hvsim: no slot " + std::to_string(slot) + " (the crate has " +
                                 slotsOf(slots) + ")");
    }
    std::optional<Board> &board = crate.slots[static_cast<std::size_t>(slot)];
    if (!board) {
        throw std::runtime_error("hvsim: slot " + std::to_string(slot) +
                                 " is empty (only a board can be replaced)");
    }
    return *board;
}

}  // namespace

void replaceBoard(State &s, CrateState &crate, int slot, const std::string &model,
                  std::uint32_t serial)
{
    Board &board = occupiedSlot(crate.description, slot);
    // The old board's channels run up to now before it goes.
    bringUpToDate(s, crate);
    if (std::optional<Board> known = defaultBoard(model, slot)) {
        board = std::move(*known);
        if (!crate.channelModels.empty()) {
            crate.channelModels[static_cast<std::size_t>(slot)] =
                startBoardModel(board, s.clock.now());
        }
    } else {
        board.model = model;
    }
    board.serial = serial;
}

}  // namespace hvsim::detail
