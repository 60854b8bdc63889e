// crateLayoutModel.cpp - the layout of a crate from its model.
#include "crateLayoutModel.h"

#include <sstream>
#include <stdexcept>

namespace {

// The crate-side name from the item's place, which ends in it:
// "slot 0, channel 3, parameter 'V0Set'", "system property 'Temp'".
std::string crateName(const std::string &place, const std::string &compactName)
{
    const size_t open = place.find('\'');
    if (open == std::string::npos || place.size() < open + 2 || place.back() != '\'') {
        return compactName;
    }
    return place.substr(open + 1, place.size() - open - 2);
}

template <typename Object> LayoutItem namedItem(ItemKind kind, const Object &object)
{
    LayoutItem item;
    item.kind = kind;
    item.recordName = object.getEpicsRecordName();
    item.mode = object.getMode();
    item.param = crateName(object.getPlace(), item.name());
    return item;
}

template <typename Object> LayoutItem numericItem(const Object &object)
{
    LayoutItem item = namedItem(ItemKind::number, object);
    item.min = object.getMinVal();
    item.max = object.getMaxVal();
    item.units = object.getUnits();
    return item;
}

template <typename Object> LayoutItem onOffItem(const Object &object)
{
    LayoutItem item = namedItem(ItemKind::onOff, object);
    item.onState = object.getOnState();
    item.offState = object.getOffState();
    return item;
}

template <typename Objects>
void addItems(std::vector<LayoutItem> &items, ItemKind kind, const Objects &objects)
{
    for (const auto &object : objects) {
        items.push_back(namedItem(kind, *object));
    }
}

std::vector<LayoutItem> propertyItems(const ICrate &crate)
{
    std::vector<LayoutItem> items;
    addItems(items, ItemKind::integer, crate.getSystemPropertyIntegers());
    addItems(items, ItemKind::number, crate.getSystemPropertyFloats());
    addItems(items, ItemKind::text, crate.getSystemPropertyStrings());
    return items;
}

std::vector<LayoutItem> boardItems(const IBoard &board)
{
    std::vector<LayoutItem> items;
    for (const auto &parameter : board.getBoardParameterNumerics()) {
        items.push_back(numericItem(*parameter));
    }
    for (const auto &parameter : board.getBoardParameterOnOffs()) {
        items.push_back(onOffItem(*parameter));
    }
    addItems(items, ItemKind::boardChannelStatus, board.getBoardParameterChStatuses());
    addItems(items, ItemKind::boardStatus, board.getBoardParameterBdStatuses());
    return items;
}

std::vector<LayoutItem> channelItems(const IChannel &channel)
{
    std::vector<LayoutItem> items;
    for (const auto &parameter : channel.getChannelParameterNumerics()) {
        items.push_back(numericItem(*parameter));
    }
    for (const auto &parameter : channel.getChannelParameterOnOffs()) {
        items.push_back(onOffItem(*parameter));
    }
    addItems(items, ItemKind::channelStatus, channel.getChannelParameterChStatuses());
    addItems(items, ItemKind::integer, channel.getChannelParameterBinaries());
    return items;
}

BoardLayout boardLayout(const IBoard &board)
{
    std::ostringstream line;
    board.printBoardInfo(line);
    std::string text = line.str();
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    BoardLayout layout = parseBoardLine(text);
    layout.parameters = boardItems(board);
    // A board builds its channels in channel order, from 0 on.
    const std::vector<Channel> channels = board.getChannels();
    for (size_t number = 0; number < channels.size(); ++number) {
        layout.channels.push_back({number, channelItems(*channels[number])});
    }
    return layout;
}

size_t slotCount(const ICrate &crate)
{
    std::ostringstream map;
    crate.printCrateMap(map);
    std::istringstream lines(map.str());
    for (std::string line; std::getline(lines, line);) {
        if (const auto slots = parseSlotCountLine(line)) {
            return *slots;
        }
    }
    throw std::runtime_error("the crate map summary has no slot count");
}

}  // namespace

CrateLayout layoutOf(const ICrate &crate)
{
    CrateLayout layout;
    layout.numSlots = slotCount(crate);
    layout.properties = propertyItems(crate);
    for (const Board &board : crate.getBoards()) {
        layout.boards.push_back(boardLayout(*board));
    }
    dropItemsNamedAlike(layout);
    dropItemsWithoutRecords(layout);
    return layout;
}
