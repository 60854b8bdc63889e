// crateReadings.cpp - the list reads of a whole crate at start-up.
#include "crateReadings.h"

#include <utility>
#include <vector>

#include "crate.h"
#include "listReads.h"

namespace {

// Write-only items are never read.
constexpr uint32_t writeOnly = 1;

// The places that have one parameter, in the order they were visited. Value i of the list read
// belongs to places[i], so this order must not change between the call and the storing of its
// values.
struct Listed {
    std::vector<uint16_t> places;
};

// place: the channel of channel parameters, the slot of board parameters.
template <typename Parameters>
void listReadable(const Parameters &parameters, size_t place, std::map<std::string, Listed> &lists)
{
    for (const auto &parameter : parameters) {
        if (parameter->getModeCode() != writeOnly) {
            lists[parameter->getParam()].places.push_back(static_cast<uint16_t>(place));
        }
    }
}

}  // namespace

CrateReadings CrateReadings::read(const ICrate &crate)
{
    CrateReadings readings;
    const int32_t handle = crate.getHandle();
    // Filled across all boards and read after the loop, because the place of a board parameter is
    // its slot: if slots 0 and 3 both have a parameter, one call covers {0, 3}.
    std::map<std::string, Listed> boardLists;
    for (const Board &board : crate.getBoards()) {
        const size_t slot = board->getSlot();
        // Made anew for each board, since channel numbers repeat from board to board and a list
        // call covers one slot.
        std::map<std::string, Listed> channelLists;
        for (const Channel &channel : board->getChannels()) {
            const size_t c = channel->getChannel();
            listReadable(channel->getChannelParameterNumerics(), c, channelLists);
            listReadable(channel->getChannelParameterOnOffs(), c, channelLists);
            listReadable(channel->getChannelParameterChStatuses(), c, channelLists);
            listReadable(channel->getChannelParameterBinaries(), c, channelLists);
        }
        for (const auto &[param, listed] : channelLists) {
            ListValues values(listed.places.size());
            // A result other than 0 skips this parameter alone; the lists after it are still read.
            if (readChannelList(handle, slot, param, listed.places, values) != 0) {
                continue;
            }
            for (size_t i = 0; i < listed.places.size(); ++i) {
                // Stored as the raw 32 bits, whatever the parameter's type; find() copies them
                // into the type its caller asks for.
                readings.words_[Place{slot, listed.places[i], param}] = values.word(i);
            }
        }
        listReadable(board->getBoardParameterNumerics(), slot, boardLists);
        listReadable(board->getBoardParameterOnOffs(), slot, boardLists);
        listReadable(board->getBoardParameterChStatuses(), slot, boardLists);
        listReadable(board->getBoardParameterBdStatuses(), slot, boardLists);
    }
    for (const auto &[param, listed] : boardLists) {
        ListValues values(listed.places.size());
        if (readBoardList(handle, listed.places, param, values) != 0) {
            continue;
        }
        for (size_t i = 0; i < listed.places.size(); ++i) {
            // boardLevel in the channel's position keeps a board parameter apart from a channel
            // parameter of the same name in the same slot.
            readings.words_[Place{listed.places[i], boardLevel, param}] = values.word(i);
        }
    }
    return readings;
}
