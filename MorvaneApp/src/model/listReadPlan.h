// listReadPlan.h - which list calls read a crate's readable items: each
// channel parameter of a board with one call over the board's channels that
// have it, each board parameter with one call over the slots that have it.
// Start-up (crateReadings.h) and poll mode (pollPlan.h) read the same lists,
// in the same order: the boards' channel lists by slot and name, then the
// board lists by name.
#ifndef MORVANE_LIST_READ_PLAN_H
#define MORVANE_LIST_READ_PLAN_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crate.h"

// Item: what the reader of a list keeps per place (its parameter index, say).
template <typename Item> class ListReadPlan {
public:
    struct List {
        std::vector<uint16_t> places;  // channels of one board, or slots
        std::vector<Item> items;
    };

    // The board and channel parameters of crate for which select(object)
    // gives an Item (it leaves out what is not to be read).
    template <typename Select> static ListReadPlan of(const ICrate &crate, Select &&select);

    void addChannelItem(size_t slot, const std::string &param, size_t channel, Item item)
    {
        add(channelLists_[{slot, param}], channel, std::move(item));
    }
    void addBoardItem(size_t slot, const std::string &param, Item item)
    {
        add(boardLists_[param], slot, std::move(item));
    }

    // (slot, parameter) -> the list over the slot's channels.
    const std::map<std::pair<size_t, std::string>, List> &channelLists() const
    {
        return channelLists_;
    }
    // parameter -> the list over the slots.
    const std::map<std::string, List> &boardLists() const { return boardLists_; }

private:
    static void add(List &list, size_t place, Item item)
    {
        list.places.push_back(static_cast<uint16_t>(place));
        list.items.push_back(std::move(item));
    }

    std::map<std::pair<size_t, std::string>, List> channelLists_;
    std::map<std::string, List> boardLists_;
};

template <typename Item>
template <typename Select>
ListReadPlan<Item> ListReadPlan<Item>::of(const ICrate &crate, Select &&select)
{
    ListReadPlan plan;
    const auto addChannels = [&](const auto &parameters) {
        for (const auto &parameter : parameters) {
            if (std::optional<Item> item = select(parameter)) {
                plan.addChannelItem(parameter->getSlot(), parameter->getParam(),
                                    parameter->getChannel(), std::move(*item));
            }
        }
    };
    const auto addBoards = [&](const auto &parameters) {
        for (const auto &parameter : parameters) {
            if (std::optional<Item> item = select(parameter)) {
                plan.addBoardItem(parameter->getSlot(), parameter->getParam(), std::move(*item));
            }
        }
    };
    for (const Board &board : crate.getBoards()) {
        for (const Channel &channel : board->getChannels()) {
            addChannels(channel->getChannelParameterNumerics());
            addChannels(channel->getChannelParameterOnOffs());
            addChannels(channel->getChannelParameterChStatuses());
            addChannels(channel->getChannelParameterBinaries());
        }
        addBoards(board->getBoardParameterNumerics());
        addBoards(board->getBoardParameterOnOffs());
        addBoards(board->getBoardParameterChStatuses());
        addBoards(board->getBoardParameterBdStatuses());
    }
    return plan;
}

#endif  // MORVANE_LIST_READ_PLAN_H
