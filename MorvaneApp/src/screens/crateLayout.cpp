// crateLayout.cpp - the items' names and modes, and the board line of the
// crate map.
#include "crateLayout.h"

#include "naming.h"
#include "recordTexts.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>

namespace {

// The text between label (found from `from` on) and the next label; `from`
// moves past it.  With last set, the next label is its last occurrence, so
// that a text holding the next label's words is still taken whole.
std::string fieldBetween(const std::string &line, size_t &from, const std::string &label,
                         const std::string &next, bool last = false)
{
    const size_t start = line.find(label, from);
    if (start == std::string::npos) {
        throw std::runtime_error("board line without '" + label + "'");
    }
    const size_t valueStart = start + label.size();
    size_t end = std::string::npos;
    if (next.empty()) {
        end = line.size();
    } else if (last) {
        end = line.rfind(next);
        end = end != std::string::npos && end >= valueStart ? end : std::string::npos;
    } else {
        end = line.find(next, valueStart);
    }
    if (end == std::string::npos) {
        throw std::runtime_error("board line without '" + next + "'");
    }
    from = end;
    return line.substr(valueStart, end - valueStart);
}

size_t count(const std::string &text, const char *what)
{
    size_t number = 0;
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, number);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        throw std::runtime_error(std::string("board line with a bad ") + what + ": '" + text + "'");
    }
    return number;
}

}  // namespace

std::string LayoutItem::name() const
{
    const size_t colon = recordName.rfind(':');
    return colon == std::string::npos ? recordName : recordName.substr(colon + 1);
}

bool LayoutItem::readable() const
{
    return isReadable(mode);
}

bool LayoutItem::writable() const
{
    return isWritable(mode);
}

const LayoutItem *ChannelLayout::find(const std::string &name) const
{
    for (const LayoutItem &parameter : parameters) {
        if (parameter.name() == name) {
            return &parameter;
        }
    }
    return nullptr;
}

BoardLayout parseBoardLine(const std::string &line)
{
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line.compare(first, 6, "Slot: ") != 0) {
        throw std::runtime_error("not a board line: '" + line + "'");
    }
    BoardLayout board;
    size_t from = first;
    board.slot = count(fieldBetween(line, from, "Slot: ", ", Model: "), "slot");
    board.model = fieldBetween(line, from, ", Model: ", ", Description: ");
    board.description = fieldBetween(line, from, ", Description: ", ", Number of channels: ", true);
    board.numChannels = count(
        fieldBetween(line, from, ", Number of channels: ", ", Serial Number: "), "channel count");
    board.serialNumber = fieldBetween(line, from, ", Serial Number: ", ", Firmware release: ");
    board.firmwareRelease = fieldBetween(line, from, ", Firmware release: ", "");
    return board;
}

std::optional<size_t> parseSlotCountLine(const std::string &line)
{
    static const std::string label = "  Number of slots  : ";
    if (line.compare(0, label.size(), label) != 0) {
        return std::nullopt;
    }
    size_t number = 0;
    const char *end = line.data() + line.size();
    const auto result = std::from_chars(line.data() + label.size(), end, number);
    if (result.ec != std::errc() || result.ptr != end || line.size() == label.size()) {
        return std::nullopt;
    }
    return number;
}

void dropItemsNamedAlike(CrateLayout &crate)
{
    std::set<std::string> names;
    const auto dropRepeated = [&names](std::vector<LayoutItem> &items) {
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&names](const LayoutItem &item) {
                                       return !names.insert(item.recordName).second;
                                   }),
                    items.end());
    };
    dropRepeated(crate.properties);
    for (BoardLayout &board : crate.boards) {
        dropRepeated(board.parameters);
        for (ChannelLayout &channel : board.channels) {
            dropRepeated(channel.parameters);
        }
    }
}

void dropItemsWithoutRecords(CrateLayout &crate)
{
    const auto withoutRecords = [](const LayoutItem &item) {
        const bool carriesName = !isStatusWord(item.kind);
        return !recordNameProblem(item.recordName).empty() ||
               (carriesName && !macroValueProblem(item.param).empty()) ||
               !macroValueProblem(item.units).empty() || !macroValueProblem(item.onState).empty() ||
               !macroValueProblem(item.offState).empty();
    };
    const auto drop = [&withoutRecords](std::vector<LayoutItem> &items) {
        items.erase(std::remove_if(items.begin(), items.end(), withoutRecords), items.end());
    };
    drop(crate.properties);
    for (BoardLayout &board : crate.boards) {
        drop(board.parameters);
        for (ChannelLayout &channel : board.channels) {
            drop(channel.parameters);
        }
    }
}

void keepInputsOnly(CrateLayout &crate)
{
    const auto keep = [](std::vector<LayoutItem> &items) {
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const LayoutItem &item) { return !item.readable(); }),
                    items.end());
        for (LayoutItem &item : items) {
            item.mode = "RO";
        }
    };
    keep(crate.properties);
    for (BoardLayout &board : crate.boards) {
        keep(board.parameters);
        for (ChannelLayout &channel : board.channels) {
            keep(channel.parameters);
        }
    }
}

bool isStatusWord(ItemKind kind)
{
    return kind == ItemKind::boardChannelStatus || kind == ItemKind::channelStatus ||
           kind == ItemKind::boardStatus;
}

StatusWord statusWordOf(ItemKind kind)
{
    switch (kind) {
    case ItemKind::boardChannelStatus:
        return StatusWord::boardChannelStatus;
    case ItemKind::channelStatus:
        return StatusWord::channelStatus;
    case ItemKind::boardStatus:
        return StatusWord::boardStatus;
    default:
        throw std::invalid_argument("not a status word");
    }
}
