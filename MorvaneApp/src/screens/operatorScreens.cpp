// operatorScreens.cpp - the crate overview and the board screens.
#include "operatorScreens.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "boardCommandPlan.h"
#include "bobWidgets.h"
#include "crateCommandPlan.h"
#include "naming.h"
#include "screenXml.h"
#include "statusSummary.h"

namespace {

constexpr int margin = 10;
constexpr int rowHeight = 22;
constexpr int rowStep = 26;
constexpr int sectionGap = 14;

// The widgets of one display and the room they take.
class Canvas {
public:
    void add(XmlElement widget, const Box &box)
    {
        right_ = std::max(right_, box.x + box.width);
        bottom_ = std::max(bottom_, box.y + box.height);
        widgets_.push_back(std::move(widget));
    }

    std::string document(const std::string &name)
    {
        return xmlDocument(display(name, right_ + margin, bottom_ + margin, std::move(widgets_)));
    }

private:
    std::vector<XmlElement> widgets_;
    int right_ = 0;
    int bottom_ = 0;
};

// The record names the port gives an item's records.
class RecordNames {
public:
    explicit RecordNames(std::string prefix) : prefix_(std::move(prefix)) {}

    std::string readback(const LayoutItem &item) const { return prefix_ + item.recordName + ":Rd"; }
    std::string setpoint(const LayoutItem &item) const { return prefix_ + item.recordName + ":St"; }
    std::string setpoint(const BoardCommandPlan &plan) const
    {
        return prefix_ + plan.epicsRecordName + ":St";
    }
    std::string bit(const LayoutItem &item, const StatusBit &bit) const
    {
        return prefix_ + item.recordName + bit.suffix + ":Rd";
    }
    std::string summary(size_t slot, Summary summary) const
    {
        return prefix_ + boardSummaryRecordName(slot, summary) + ":Rd";
    }
    std::string summary(Summary summary) const
    {
        return prefix_ + crateSummaryRecordName(summary) + ":Rd";
    }
    std::string channelName(size_t slot, size_t channel) const
    {
        return prefix_ + channelNameRecord(slot, channel) + ":Rd";
    }

private:
    std::string prefix_;
};

std::string padded(size_t number)
{
    std::string text;
    appendPaddedNumber(text, number);
    return text;
}

std::string withUnits(const LayoutItem &item)
{
    return item.units.empty() ? item.param : item.param + " [" + item.units + "]";
}

const NamedColor &severityColor(AlarmSeverity severity)
{
    switch (severity) {
    case AlarmSeverity::minor:
        return minorColor;
    case AlarmSeverity::major:
        return majorColor;
    default:
        return onColor;
    }
}

// The bit's suffix without its underscore: "OC".
std::string bitLabel(const StatusBit &bit)
{
    return std::string(bit.suffix + 1);
}

// The fault bits of the board's own readable status words.
std::vector<std::string> boardFaultPvs(const RecordNames &names, const BoardLayout &board)
{
    std::vector<std::string> pvs;
    for (const LayoutItem &parameter : board.parameters) {
        if (!isStatusWord(parameter.kind) || !parameter.readable()) {
            continue;
        }
        for (const StatusBit &bit : statusBits(statusWordOf(parameter.kind))) {
            if (bit.severity != AlarmSeverity::none) {
                pvs.push_back(names.bit(parameter, bit));
            }
        }
    }
    return pvs;
}

// One PV, or a formula that is not zero while any of them is not.
std::string anyOf(const std::vector<std::string> &pvs)
{
    if (pvs.size() == 1) {
        return pvs.front();
    }
    std::string formula = "=";
    for (const std::string &pv : pvs) {
        formula += (formula.size() > 1 ? "+`" : "`") + pv + "`";
    }
    return formula;
}

// The four summaries side by side from x on: a label and a readback of
// each count, a label and an LED of the fault.  pvOf(summary) names their
// records; name distinguishes the widgets.  Returns the x after them.
int summaryCells(Canvas &canvas, const std::string &name,
                 const std::function<std::string(Summary)> &pvOf, int x, int y)
{
    for (const SummaryKind &kind : summaryKinds()) {
        const std::string pv = pvOf(kind.summary);
        const Box caption{x, y, 60, rowHeight};
        canvas.add(label(name + " " + kind.label, kind.label, caption), caption);
        if (kind.summary == Summary::fault) {
            const Box lamp{x + 62, y + 1, 20, 20};
            canvas.add(led(pv, pv, majorColor, kind.description, lamp), lamp);
            x += 90;
        } else {
            const Box value{x + 62, y, 40, rowHeight};
            canvas.add(textUpdate(pv, pv, value), value);
            x += 110;
        }
    }
    return x;
}

// The crate overview.

int propertyRows(Canvas &canvas, const RecordNames &names, const CrateLayout &crate, int y)
{
    canvas.add(label("properties", "System properties", {margin, y, 300, rowHeight}),
               {margin, y, 300, rowHeight});
    for (const LayoutItem &property : crate.properties) {
        if (!property.readable()) {
            continue;
        }
        y += rowStep;
        const Box name{margin, y, 150, rowHeight};
        const Box value{margin + 155, y, 260, rowHeight};
        canvas.add(label(property.recordName, property.param, name), name);
        canvas.add(textUpdate(names.readback(property), names.readback(property), value), value);
    }
    return y + rowStep;
}

int healthRows(Canvas &canvas, const std::vector<std::string> &healthPvs, int y)
{
    if (healthPvs.empty()) {
        return y;
    }
    y += sectionGap;
    canvas.add(label("health", "Port health", {margin, y, 300, rowHeight}),
               {margin, y, 300, rowHeight});
    for (const std::string &pv : healthPvs) {
        y += rowStep;
        const Box name{margin, y, 250, rowHeight};
        const Box value{margin + 255, y, 160, rowHeight};
        canvas.add(label("health " + pv, pv, name), name);
        canvas.add(textUpdate(pv, pv, value), value);
    }
    return y + rowStep;
}

// The crate's summaries, where its boards have them.
int crateSummaryRows(Canvas &canvas, const RecordNames &names, const CrateLayout &crate, int y)
{
    if (summarizedSlots(crate).empty()) {
        return y;
    }
    y += sectionGap;
    canvas.add(label("summary", "Channels of the crate", {margin, y, 300, rowHeight}),
               {margin, y, 300, rowHeight});
    y += rowStep;
    summaryCells(
        canvas, "crate summary", [&names](Summary summary) { return names.summary(summary); },
        margin, y);
    return y + rowStep;
}

// The counts of a board's channels on, ramping and tripped and its fault
// LED, in one column each beside the board's row.
struct SummaryColumn {
    Summary summary;
    const char *heading;
    int width;
};
constexpr SummaryColumn summaryColumns[] = {{Summary::on, "On", 40},
                                            {Summary::ramping, "Ramping", 60},
                                            {Summary::tripped, "Tripped", 60},
                                            {Summary::fault, "Fault", 45}};

void boardSummaryColumns(Canvas &canvas, const RecordNames &names, const BoardLayout *board, int x,
                         int y)
{
    for (const SummaryColumn &column : summaryColumns) {
        if (board == nullptr) {
            const Box box{x, y, column.width, rowHeight};
            canvas.add(label(std::string("heading ") + column.heading, column.heading, box), box);
        } else if (column.summary == Summary::fault) {
            const std::string pv = names.summary(board->slot, column.summary);
            const Box lamp{x + 10, y + 1, 20, 20};
            canvas.add(
                led(pv, pv, majorColor, "A channel of the board has a MAJOR fault bit", lamp),
                lamp);
        } else {
            const std::string pv = names.summary(board->slot, column.summary);
            const Box box{x, y, column.width, rowHeight};
            canvas.add(textUpdate(pv, pv, box), box);
        }
        x += column.width + 5;
    }
}

void boardRows(Canvas &canvas, const RecordNames &names, const CrateLayout &crate,
               const std::string &port, const ScreenOptions &options, int x, int y)
{
    struct Heading {
        const char *text;
        int width;
    };
    static const Heading headings[] = {{"Slot", 40},   {"Model", 70},    {"Description", 190},
                                       {"Serial", 60}, {"Channels", 65}, {"Faults", 50}};
    canvas.add(label("boards", "Boards", {x, y, 300, rowHeight}), {x, y, 300, rowHeight});
    y += rowStep;
    int columnX = x;
    for (const Heading &heading : headings) {
        const Box box{columnX, y, heading.width, rowHeight};
        canvas.add(label(std::string("heading ") + heading.text, heading.text, box), box);
        columnX += heading.width + 5;
    }
    // After the column of the buttons that open the boards' screens.
    const int summaryX = columnX + 105;
    const bool summaries = options.summaries && !summarizedSlots(crate).empty();
    if (summaries) {
        boardSummaryColumns(canvas, names, nullptr, summaryX, y);
    }
    size_t slots = crate.numSlots;
    for (const BoardLayout &board : crate.boards) {
        slots = std::max(slots, board.slot + 1);
    }
    for (size_t slot = 0; slot < slots; ++slot) {
        y += rowStep;
        const std::string number = padded(slot);
        const Box slotBox{x, y, 40, rowHeight};
        canvas.add(label("slot " + number, number, slotBox), slotBox);
        const auto board = std::find_if(crate.boards.begin(), crate.boards.end(),
                                        [slot](const BoardLayout &b) { return b.slot == slot; });
        if (board == crate.boards.end()) {
            const Box empty{x + 45, y, 70, rowHeight};
            canvas.add(label("slot " + number + " empty", "empty", empty), empty);
            continue;
        }
        const std::string texts[] = {board->model, board->description, board->serialNumber,
                                     std::to_string(board->numChannels)};
        int cellX = x + 45;
        for (size_t i = 0; i < 4; ++i) {
            const Box box{cellX, y, headings[i + 1].width, rowHeight};
            canvas.add(label("slot " + number + " " + headings[i + 1].text, texts[i], box), box);
            cellX += headings[i + 1].width + 5;
        }
        const std::vector<std::string> faults = boardFaultPvs(names, *board);
        if (!faults.empty()) {
            const Box box{cellX + 15, y + 1, 20, 20};
            canvas.add(led("slot " + number + " faults", anyOf(faults), majorColor,
                           "A fault bit of the board is set", box),
                       box);
        }
        cellX += headings[5].width + 5;
        const Box open{cellX, y - 1, 100, rowHeight + 2};
        canvas.add(actionButton("open slot " + number, "Slot " + number,
                                {{ButtonAction::Kind::openDisplay, slotScreenName(port, slot), "",
                                  "Open the screen of slot " + number}},
                                "", open),
                   open);
        if (summaries && hasSummaries(*board)) {
            boardSummaryColumns(canvas, names, &*board, summaryX, y);
        }
    }
}

// A button per crate command, which asks before it runs it; none on a
// read-only port.
int crateCommandRows(Canvas &canvas, const std::string &prefix, const ScreenOptions &options, int y)
{
    if (options.commands.empty() || options.readOnly) {
        return y;
    }
    y += sectionGap;
    canvas.add(label("commands", "Crate commands", {margin, y, 300, rowHeight}),
               {margin, y, 300, rowHeight});
    y += rowStep;
    int x = margin;
    for (const std::string &command : options.commands) {
        const std::optional<CrateCommandPlan> plan = crateCommandPlan(command);
        if (!plan) {
            continue;
        }
        const std::string pv = prefix + plan->epicsRecordName + ":St";
        const Box button{x, y - 1, 150, rowHeight + 2};
        canvas.add(actionButton(pv + " 1", plan->label, pv, "1", plan->confirmation, button),
                   button);
        x += 160;
    }
    return y + rowStep;
}

ScreenFile crateScreen(const CrateLayout &crate, const RecordNames &names,
                       const std::string &prefix, const std::string &port,
                       const std::vector<std::string> &healthPvs, const ScreenOptions &options)
{
    Canvas canvas;
    const Box title{margin, margin, 700, 30};
    canvas.add(heading("title", "Crate of port " + port + ", records " + prefix, title), title);
    const int top = margin + 30 + sectionGap;
    const int bottom = propertyRows(canvas, names, crate, top);
    const int afterHealth = healthRows(canvas, healthPvs, bottom);
    const int afterSummaries =
        options.summaries ? crateSummaryRows(canvas, names, crate, afterHealth) : afterHealth;
    crateCommandRows(canvas, prefix, options, afterSummaries);
    boardRows(canvas, names, crate, port, options, margin + 440, top);
    return {crateScreenName(port), canvas.document(port + " crate")};
}

// The board screen.

int boardParameterRows(Canvas &canvas, const RecordNames &names, const BoardLayout &board, int y)
{
    if (board.parameters.empty()) {
        return y;
    }
    canvas.add(label("parameters", "Board parameters", {margin, y, 300, rowHeight}),
               {margin, y, 300, rowHeight});
    for (const LayoutItem &parameter : board.parameters) {
        y += rowStep;
        const Box name{margin, y, 140, rowHeight};
        canvas.add(label(parameter.recordName, withUnits(parameter), name), name);
        if (isStatusWord(parameter.kind)) {
            if (!parameter.readable()) {
                continue;
            }
            int x = margin + 145;
            for (const StatusBit &bit : statusBits(statusWordOf(parameter.kind))) {
                const std::string pv = names.bit(parameter, bit);
                const Box lamp{x, y + 1, 20, 20};
                const Box text{x + 22, y, 44, rowHeight};
                canvas.add(led(pv, pv, severityColor(bit.severity),
                               parameter.param + " " + bitLabel(bit), lamp),
                           lamp);
                canvas.add(label(pv + " label", bitLabel(bit), text), text);
                x += 70;
            }
            continue;
        }
        if (parameter.readable()) {
            const Box value{margin + 145, y, 130, rowHeight};
            canvas.add(textUpdate(names.readback(parameter), names.readback(parameter), value),
                       value);
        }
        if (parameter.writable()) {
            const Box value{margin + 280, y, 130, rowHeight};
            canvas.add(textEntry(names.setpoint(parameter), names.setpoint(parameter), value),
                       value);
        }
    }
    return y + rowStep + sectionGap;
}

int boardCommandRow(Canvas &canvas, const RecordNames &names, const BoardLayout &board, int y)
{
    const std::vector<BoardCommandPlan> plans = boardCommandPlans(board);
    if (plans.empty()) {
        return y;
    }
    const Box name{margin, y, 140, rowHeight};
    canvas.add(label("all channels", "All channels", name), name);
    const std::string channels =
        std::to_string(board.channels.size()) + " channels of slot " + std::to_string(board.slot);
    int x = margin + 145;
    for (const BoardCommandPlan &plan : plans) {
        const std::string pv = names.setpoint(plan);
        if (plan.kind == ItemKind::onOff) {
            const Box on{x, y - 1, 110, rowHeight + 2};
            const Box off{x + 115, y - 1, 110, rowHeight + 2};
            canvas.add(actionButton(pv + " 1", "All " + plan.onState, pv, "1",
                                    plan.param + " " + plan.onState + " for all " + channels + "?",
                                    on),
                       on);
            canvas.add(actionButton(pv + " 0", "All " + plan.offState, pv, "0",
                                    plan.param + " " + plan.offState + " for all " + channels + "?",
                                    off),
                       off);
            x += 240;
        } else {
            const std::string text =
                plan.units.empty() ? plan.param : plan.param + " [" + plan.units + "]";
            const Box caption{x, y, 95, rowHeight};
            const Box entry{x + 100, y, 90, rowHeight};
            canvas.add(label(pv + " label", text, caption), caption);
            canvas.add(textEntry(pv, pv, entry), entry);
            x += 205;
        }
    }
    return y + rowStep + sectionGap;
}

// A column of the channel table: its heading and, for a channel, its cell
// (nothing where the channel lacks the item).
struct ChannelColumn {
    std::string heading;
    int width;
    std::function<void(Canvas &, const ChannelLayout &, const Box &)> cell;
};

// The first channel item of this compact name that passes, or nullptr.
const LayoutItem *firstItem(const BoardLayout &board, const std::string &name,
                            const std::function<bool(const LayoutItem &)> &passes)
{
    for (const ChannelLayout &channel : board.channels) {
        const LayoutItem *item = channel.find(name);
        if (item != nullptr && passes(*item)) {
            return item;
        }
    }
    return nullptr;
}

bool isValue(const LayoutItem &item)
{
    return item.kind == ItemKind::number && (item.readable() || item.writable());
}

// VMon, IMon: readbacks; V0Set, I0Set: entries where writable, else readbacks.
void addValueColumn(std::vector<ChannelColumn> &columns, const RecordNames &names,
                    const BoardLayout &board, const std::string &name)
{
    const LayoutItem *first = firstItem(board, name, isValue);
    if (first == nullptr) {
        return;
    }
    columns.push_back(
        {withUnits(*first), 100,
         [&names, name](Canvas &canvas, const ChannelLayout &channel, const Box &box) {
             const LayoutItem *item = channel.find(name);
             if (item == nullptr || !isValue(*item)) {
                 return;
             }
             if (item->writable()) {
                 const std::string pv = names.setpoint(*item);
                 canvas.add(textEntry(pv, pv, box), box);
             } else {
                 const std::string pv = names.readback(*item);
                 canvas.add(textUpdate(pv, pv, box), box);
             }
         }});
}

bool isSwitch(const LayoutItem &item)
{
    return item.kind == ItemKind::onOff && (item.readable() || item.writable());
}

// On and Off buttons where Pw is writable, else an LED of its readback.
void addPowerColumn(std::vector<ChannelColumn> &columns, const RecordNames &names,
                    const BoardLayout &board)
{
    const LayoutItem *first = firstItem(board, "PW", isSwitch);
    if (first == nullptr) {
        return;
    }
    const size_t slot = board.slot;
    columns.push_back(
        {first->param, 110,
         [&names, slot](Canvas &canvas, const ChannelLayout &channel, const Box &box) {
             const LayoutItem *item = channel.find("PW");
             if (item == nullptr || !isSwitch(*item)) {
                 return;
             }
             if (!item->writable()) {
                 const std::string pv = names.readback(*item);
                 const Box lamp{box.x + 45, box.y + 1, 20, 20};
                 canvas.add(led(pv, pv, onColor, item->param, lamp), lamp);
                 return;
             }
             const std::string pv = names.setpoint(*item);
             const Box on{box.x, box.y - 1, 52, box.height + 2};
             const Box off{box.x + 57, box.y - 1, 52, box.height + 2};
             canvas.add(actionButton(pv + " 1", item->onState, pv, "1",
                                     item->param + " " + item->onState + " for channel " +
                                         std::to_string(channel.number) + " of slot " +
                                         std::to_string(slot) + "?",
                                     on),
                        on);
             canvas.add(actionButton(pv + " 0", item->offState, pv, "0", "", off), off);
         }});
}

// An LED column per bit of each readable channel status word the channels
// have, in the order they first appear.
void addStatusColumns(std::vector<ChannelColumn> &columns, const RecordNames &names,
                      const BoardLayout &board)
{
    std::vector<std::string> words;
    for (const ChannelLayout &channel : board.channels) {
        for (const LayoutItem &item : channel.parameters) {
            if (item.kind == ItemKind::channelStatus && item.readable() &&
                std::find(words.begin(), words.end(), item.name()) == words.end()) {
                words.push_back(item.name());
            }
        }
    }
    for (const std::string &word : words) {
        for (const StatusBit &bit : statusBits(StatusWord::channelStatus)) {
            const std::string heading =
                words.size() == 1 ? bitLabel(bit) : word + " " + bitLabel(bit);
            columns.push_back(
                {heading, words.size() == 1 ? 32 : 70,
                 [&names, word, bit](Canvas &canvas, const ChannelLayout &channel, const Box &box) {
                     const LayoutItem *item = channel.find(word);
                     if (item == nullptr || item->kind != ItemKind::channelStatus ||
                         !item->readable()) {
                         return;
                     }
                     const std::string pv = names.bit(*item, bit);
                     const Box lamp{box.x + 6, box.y + 1, 20, 20};
                     canvas.add(led(pv, pv, severityColor(bit.severity),
                                    item->param + " " + bitLabel(bit), lamp),
                                lamp);
                 }});
        }
    }
}

// The channel's name as the crate keeps it, beside its number.
void addNameColumn(std::vector<ChannelColumn> &columns, const RecordNames &names,
                   const BoardLayout &board)
{
    const size_t slot = board.slot;
    columns.push_back(
        {"Name", 100, [&names, slot](Canvas &canvas, const ChannelLayout &channel, const Box &box) {
             const std::string pv = names.channelName(slot, channel.number);
             canvas.add(textUpdate(pv, pv, box), box);
         }});
}

void channelTable(Canvas &canvas, const RecordNames &names, const BoardLayout &board,
                  bool channelNames, int y)
{
    std::vector<ChannelColumn> columns;
    columns.push_back({"Ch", 40, [](Canvas &canvas, const ChannelLayout &channel, const Box &box) {
                           const std::string number = padded(channel.number);
                           canvas.add(label("channel " + number, number, box), box);
                       }});
    if (channelNames) {
        addNameColumn(columns, names, board);
    }
    for (const char *name : {"VMON", "IMON", "V0SET", "I0SET"}) {
        addValueColumn(columns, names, board, name);
    }
    addPowerColumn(columns, names, board);
    addStatusColumns(columns, names, board);
    int x = margin;
    for (const ChannelColumn &column : columns) {
        const Box box{x, y, column.width, rowHeight};
        canvas.add(label("heading " + column.heading, column.heading, box), box);
        x += column.width + 5;
    }
    for (const ChannelLayout &channel : board.channels) {
        y += rowStep;
        x = margin;
        for (const ChannelColumn &column : columns) {
            column.cell(canvas, channel, {x, y, column.width, rowHeight});
            x += column.width + 5;
        }
    }
}

ScreenFile boardScreen(const BoardLayout &board, const RecordNames &names, const std::string &port,
                       const ScreenOptions &options)
{
    Canvas canvas;
    const std::string slot = padded(board.slot);
    int y = margin;
    const Box title{margin, y, 800, 30};
    canvas.add(heading("title", "Slot " + slot + " of port " + port + ": " + board.model, title),
               title);
    y += 34;
    const Box details{margin, y, 800, rowHeight};
    canvas.add(label("details",
                     board.description + ", serial number " + board.serialNumber + ", firmware " +
                         board.firmwareRelease + ", " + std::to_string(board.numChannels) +
                         " channels",
                     details),
               details);
    y += rowStep;
    const Box back{margin, y, 140, rowHeight + 2};
    canvas.add(actionButton("open crate", "Crate " + port,
                            {{ButtonAction::Kind::openDisplay, crateScreenName(port), "",
                              "Open the crate overview"}},
                            "", back),
               back);
    y += rowStep + sectionGap;
    if (options.summaries && hasSummaries(board)) {
        const Box caption{margin, y, 140, rowHeight};
        canvas.add(label("summary", "Channels", caption), caption);
        const size_t slot = board.slot;
        summaryCells(
            canvas, "summary",
            [&names, slot](Summary summary) { return names.summary(slot, summary); }, margin + 145,
            y);
        y += rowStep + sectionGap;
    }
    y = boardParameterRows(canvas, names, board, y);
    y = boardCommandRow(canvas, names, board, y);
    channelTable(canvas, names, board, options.channelNames, y);
    return {slotScreenName(port, board.slot), canvas.document(port + " slot " + slot)};
}

}  // namespace

std::string crateScreenName(const std::string &port)
{
    return port + "_crate.bob";
}

std::string slotScreenName(const std::string &port, size_t slot)
{
    return port + "_slot" + padded(slot) + ".bob";
}

std::vector<ScreenFile> operatorScreens(const CrateLayout &crate, const std::string &prefix,
                                        const std::string &port,
                                        const std::vector<std::string> &healthPvs,
                                        const ScreenOptions &options)
{
    const RecordNames names(prefix);
    // A read-only port has the input records of its items only.
    CrateLayout shown = crate;
    if (options.readOnly) {
        keepInputsOnly(shown);
    }
    std::vector<ScreenFile> screens;
    screens.push_back(crateScreen(shown, names, prefix, port, healthPvs, options));
    for (const BoardLayout &board : shown.boards) {
        screens.push_back(boardScreen(board, names, port, options));
    }
    return screens;
}
