// crateLayoutFile.cpp - reading the crate information file back.
//
// The file is the crate report: a block per kind of item, each announced by
// a "Number of ..." line with its count and followed by one "Key = value,
// ..." line per item.  Every line is either such a line, a block or section
// heading, or a rule; anything else is refused.
#include "crateLayoutFile.h"

#include <charconv>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "fileWriting.h"

namespace {

using Keys = std::vector<std::string>;

const Keys propertyKeys = {"Name", "Handle", "Mode", "epicsParamName", "epicsRecordName"};
const Keys boardNumericKeys = {"Param", "Mode",           "Minval",         "Maxval",
                               "Units", "epicsParamName", "epicsRecordName"};
const Keys channelNumericKeys = {"Param", "Mode",  "Minval",         "Maxval",
                                 "Units", "Value", "epicsParamName", "epicsRecordName"};
const Keys boardOnOffKeys = {"Param",     "Mode",           "On state",
                             "Off state", "epicsParamName", "epicsRecordName"};
const Keys channelOnOffKeys = {"Param", "Mode",           "On state",       "Off state",
                               "Value", "epicsParamName", "epicsRecordName"};
const Keys valueKeys = {"Param", "Mode", "Value", "epicsParamName", "epicsRecordName"};
const Keys channelHeadingKeys = {"Slot", "Channel"};

bool startsWith(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0;
}

std::string withoutLeadingBlanks(const std::string &line)
{
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

std::string withoutTrailingBlanks(std::string text)
{
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// A line of only '=', '-' or '.' (the report's rules), or empty.
bool isRule(const std::string &text)
{
    return text.find_first_not_of("=-.") == std::string::npos;
}

std::optional<size_t> number(const std::string &text)
{
    size_t value = 0;
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

// Where "<key> =" (blanks before '=' allowed) begins at or after from, as a
// whole word, and where its value begins (after "= ").
struct KeyPlace {
    size_t key;
    size_t value;
};
std::optional<KeyPlace> findKey(const std::string &line, const std::string &key, size_t from)
{
    for (size_t at = line.find(key, from); at != std::string::npos; at = line.find(key, at + 1)) {
        if (at > 0 && line[at - 1] != ' ') {
            continue;
        }
        size_t next = at + key.size();
        while (next < line.size() && line[next] == ' ') {
            ++next;
        }
        if (next < line.size() && line[next] == '=') {
            ++next;
            if (next < line.size() && line[next] == ' ') {
                ++next;
            }
            return KeyPlace{at, next};
        }
    }
    return std::nullopt;
}

// The values of keys, which the line holds in this order: each value ends
// where the ", " before the next key begins, the last one at the line's end.
std::vector<std::string> fieldValues(const std::string &line, const Keys &keys)
{
    std::vector<KeyPlace> places;
    size_t from = 0;
    for (const std::string &key : keys) {
        const std::optional<KeyPlace> place = findKey(line, key, from);
        if (!place) {
            throw std::runtime_error("no '" + key + " =' where expected");
        }
        places.push_back(*place);
        from = place->value;
    }
    std::vector<std::string> values;
    for (size_t i = 0; i < places.size(); ++i) {
        const size_t end = i + 1 < places.size() ? places[i + 1].key : line.size();
        std::string value =
            withoutTrailingBlanks(line.substr(places[i].value, end - places[i].value));
        if (i + 1 < places.size()) {
            if (value.empty() || value.back() != ',') {
                throw std::runtime_error("no ',' before '" + keys[i + 1] + "'");
            }
            value.pop_back();
        }
        values.push_back(value);
    }
    return values;
}

float limit(const std::string &text)
{
    float value = 0;
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) {
        throw std::runtime_error("'" + text + "' is not a number");
    }
    return value;
}

// Where the items of the block being read go.
enum class Scope { properties, board, channel };

struct Block {
    Scope scope;
    ItemKind kind;
    size_t announced;
    size_t listed;
    size_t headingLine;
    std::string what;
    std::vector<LayoutItem> *items;
};

class InfoParser {
public:
    explicit InfoParser(std::istream &file) : file_(file) {}

    CrateLayout parse()
    {
        for (std::string line; std::getline(file_, line);) {
            ++lineNumber_;
            try {
                take(line);
            } catch (const std::runtime_error &e) {
                throw std::runtime_error("line " + std::to_string(lineNumber_) + ": " + e.what());
            }
        }
        if (file_.bad()) {
            throw std::runtime_error("read error after line " + std::to_string(lineNumber_));
        }
        closeBlock();
        finish();
        dropItemsNamedAlike(layout_);
        dropItemsWithoutRecords(layout_);
        return layout_;
    }

private:
    void take(const std::string &line)
    {
        const std::string text = withoutTrailingBlanks(withoutLeadingBlanks(line));
        if (const auto slots = parseSlotCountLine(line)) {
            layout_.numSlots = *slots;
            hasSlotCount_ = true;
        } else if (startsWith(text, "Number of boards : ")) {
            announcedBoards_ = wholeNumber(text.substr(19), "board count");
        } else if (startsWith(text, "Number of properties of type ")) {
            openPropertyBlock(text);
        } else if (startsWith(text, "Name = ")) {
            addItem(text, Scope::properties);
        } else if (startsWith(text, "Slot: ")) {
            closeBlock();
            layout_.boards.push_back(parseBoardLine(line));
            scope_.reset();
        } else if (text == "Board parameters:") {
            closeBlock();
            currentBoard();
            scope_ = Scope::board;
        } else if (text == "Channel parameters:") {
            closeBlock();
            currentBoard();
            scope_ = Scope::channel;
        } else if (startsWith(text, "Slot = ")) {
            openChannel(text);
        } else if (startsWith(text, "Number of ")) {
            openParameterBlock(text);
        } else if (startsWith(text, "Param = ")) {
            addItem(text, block_ ? block_->scope : Scope::board);
        } else if (text == "Crate object information:") {
            hasHeading_ = true;
        } else if (!(isRule(text) || startsWith(text, "handle = ") || text == "Properties:" ||
                     text == "Board information:")) {
            throw std::runtime_error("unexpected line '" + line + "'");
        }
    }

    static size_t wholeNumber(const std::string &text, const char *what)
    {
        const std::optional<size_t> value = number(text);
        if (!value) {
            throw std::runtime_error(std::string("bad ") + what + " '" + text + "'");
        }
        return *value;
    }

    BoardLayout &currentBoard()
    {
        if (layout_.boards.empty()) {
            throw std::runtime_error("parameters before any board line");
        }
        return layout_.boards.back();
    }

    void openPropertyBlock(const std::string &text)
    {
        closeBlock();
        static const std::string lead = "Number of properties of type ";
        const size_t colon = text.find(": ", lead.size());
        if (colon == std::string::npos) {
            throw std::runtime_error("no count in '" + text + "'");
        }
        const std::string type = text.substr(lead.size(), colon - lead.size());
        ItemKind kind = ItemKind::integer;
        if (type == "float") {
            kind = ItemKind::number;
        } else if (type == "string") {
            kind = ItemKind::text;
        } else if (type != "integer") {
            throw std::runtime_error("unknown property type '" + type + "'");
        }
        openBlock(Scope::properties, kind, text.substr(colon + 2), type + " properties",
                  layout_.properties);
    }

    void openParameterBlock(const std::string &text)
    {
        closeBlock();
        const size_t colon = text.find(" parameters: ");
        if (colon == std::string::npos || !scope_ || *scope_ == Scope::properties) {
            throw std::runtime_error("unexpected line '" + text + "'");
        }
        const std::string kindName = text.substr(10, colon - 10);
        const std::string count = text.substr(colon + 13);
        const bool board = *scope_ == Scope::board;
        ItemKind kind = ItemKind::number;
        if (kindName == "Numeric") {
            kind = ItemKind::number;
        } else if (kindName == "OnOff") {
            kind = ItemKind::onOff;
        } else if (kindName == "ChStatus") {
            kind = board ? ItemKind::boardChannelStatus : ItemKind::channelStatus;
        } else if (kindName == "BdStatus" && board) {
            kind = ItemKind::boardStatus;
        } else if (kindName == "Binary" && !board) {
            kind = ItemKind::integer;
        } else {
            throw std::runtime_error("unknown parameter kind '" + kindName + "'");
        }
        if (board) {
            openBlock(Scope::board, kind, count, kindName + " parameters",
                      currentBoard().parameters);
        } else {
            openBlock(Scope::channel, kind, count, kindName + " parameters", currentChannel());
        }
    }

    std::vector<LayoutItem> &currentChannel()
    {
        BoardLayout &board = currentBoard();
        if (board.channels.empty()) {
            throw std::runtime_error("channel parameters before any channel line");
        }
        return board.channels.back().parameters;
    }

    void openBlock(Scope scope, ItemKind kind, const std::string &count, const std::string &what,
                   std::vector<LayoutItem> &items)
    {
        block_ = Block{scope, kind, wholeNumber(count, "count"), 0, lineNumber_, what, &items};
    }

    void closeBlock()
    {
        if (block_ && block_->listed != block_->announced) {
            throw std::runtime_error("line " + std::to_string(block_->headingLine) + ": " +
                                     std::to_string(block_->announced) + " " + block_->what +
                                     " announced, " + std::to_string(block_->listed) + " listed");
        }
        block_.reset();
    }

    void openChannel(const std::string &text)
    {
        closeBlock();
        if (scope_ != Scope::channel) {
            throw std::runtime_error("channel line outside the channel parameters");
        }
        BoardLayout &board = currentBoard();
        const std::vector<std::string> values = fieldValues(text, channelHeadingKeys);
        const size_t slot = wholeNumber(values[0], "slot");
        const size_t channel = wholeNumber(values[1], "channel");
        if (slot != board.slot || channel != board.channels.size()) {
            throw std::runtime_error("channel line '" + text + "' out of order");
        }
        board.channels.push_back({channel, {}});
    }

    void addItem(const std::string &text, Scope scope)
    {
        if (!block_ || block_->scope != scope) {
            throw std::runtime_error("item line outside its block: '" + text + "'");
        }
        if (block_->listed == block_->announced) {
            throw std::runtime_error("more " + block_->what + " than the " +
                                     std::to_string(block_->announced) + " announced");
        }
        block_->items->push_back(item(text, scope, block_->kind));
        ++block_->listed;
    }

    static LayoutItem item(const std::string &text, Scope scope, ItemKind kind)
    {
        const bool channel = scope == Scope::channel;
        LayoutItem item;
        item.kind = kind;
        std::vector<std::string> values;
        if (scope == Scope::properties) {
            values = fieldValues(text, propertyKeys);
            item.mode = values[2];
        } else if (kind == ItemKind::number) {
            values = fieldValues(text, channel ? channelNumericKeys : boardNumericKeys);
            item.mode = values[1];
            item.min = limit(values[2]);
            item.max = limit(values[3]);
            item.units = values[4];
        } else if (kind == ItemKind::onOff) {
            values = fieldValues(text, channel ? channelOnOffKeys : boardOnOffKeys);
            item.mode = values[1];
            item.onState = values[2];
            item.offState = values[3];
        } else {
            values = fieldValues(text, valueKeys);
            item.mode = values[1];
        }
        item.param = values.front();
        item.recordName = values.back();
        if (item.recordName.empty()) {
            throw std::runtime_error("empty record name");
        }
        return item;
    }

    void finish() const
    {
        if (!hasHeading_ || !hasSlotCount_) {
            throw std::runtime_error("not a crate information file: no " +
                                     std::string(hasHeading_ ? "slot count" : "heading"));
        }
        if (!announcedBoards_ || *announcedBoards_ != layout_.boards.size()) {
            throw std::runtime_error("the board count does not match the " +
                                     std::to_string(layout_.boards.size()) + " boards listed");
        }
        for (const BoardLayout &board : layout_.boards) {
            if (board.channels.size() != board.numChannels) {
                throw std::runtime_error("slot " + std::to_string(board.slot) + " lists " +
                                         std::to_string(board.channels.size()) + " of its " +
                                         std::to_string(board.numChannels) + " channels");
            }
        }
    }

    std::istream &file_;
    size_t lineNumber_ = 0;
    CrateLayout layout_;
    bool hasHeading_ = false;
    bool hasSlotCount_ = false;
    std::optional<size_t> announcedBoards_;
    std::optional<Scope> scope_;
    std::optional<Block> block_;
};

}  // namespace

CrateLayout parseCrateInfo(std::istream &file)
{
    return InfoParser(file).parse();
}

CrateLayout readCrateInfoFile(const std::string &path)
{
    std::istringstream file;
    try {
        file.str(readRegularFile(path, maxCrateInfoFileSize));
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(std::string("cannot be read: ") + e.what());
    }
    return parseCrateInfo(file);
}
