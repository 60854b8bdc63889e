// statusSummary.cpp - the summaries' bits and names.
#include "statusSummary.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "naming.h"
#include "statusBits.h"

namespace {

const char *summaryName(Summary summary)
{
    for (const SummaryKind &kind : summaryKinds()) {
        if (kind.summary == summary) {
            return kind.name;
        }
    }
    throw std::out_of_range("unknown summary");
}

uint32_t maskOf(std::initializer_list<const char *> suffixes)
{
    uint32_t mask = 0;
    for (const char *suffix : suffixes) {
        bool found = false;
        for (const StatusBit &bit : statusBits(StatusWord::channelStatus)) {
            if (std::string(bit.suffix) == suffix) {
                mask |= static_cast<uint32_t>(bit.key);
                found = true;
            }
        }
        if (!found) {
            throw std::logic_error(std::string("no channel status bit ") + suffix);
        }
    }
    return mask;
}

uint32_t majorBits()
{
    uint32_t mask = 0;
    for (const StatusBit &bit : statusBits(StatusWord::channelStatus)) {
        if (bit.severity == AlarmSeverity::major) {
            mask |= static_cast<uint32_t>(bit.key);
        }
    }
    return mask;
}

std::string slotPart(size_t slot)
{
    std::string text = "S";
    appendPaddedNumber(text, slot);
    return text;
}

}  // namespace

const std::vector<SummaryKind> &summaryKinds()
{
    static const std::vector<SummaryKind> kinds = {
        {Summary::on, "ON", "On", "Channels on"},
        {Summary::ramping, "RAMPING", "Ramping", "Channels ramping up or down"},
        {Summary::tripped, "TRIPPED", "Tripped", "Channels tripped (internal or external)"},
        {Summary::fault, "FAULT", "Fault", "A channel has a MAJOR fault bit"},
    };
    return kinds;
}

uint32_t summaryMask(Summary summary)
{
    static const uint32_t on = maskOf({"_ON"});
    static const uint32_t ramping = maskOf({"_RU", "_RD"});
    static const uint32_t tripped = maskOf({"_IT", "_ET"});
    static const uint32_t fault = majorBits();
    switch (summary) {
    case Summary::on:
        return on;
    case Summary::ramping:
        return ramping;
    case Summary::tripped:
        return tripped;
    case Summary::fault:
        break;
    }
    return fault;
}

std::string boardSummaryRecordName(size_t slot, Summary summary)
{
    return "SUM:" + slotPart(slot) + ":" + summaryName(summary);
}

std::string crateSummaryRecordName(Summary summary)
{
    return std::string("SUM:") + summaryName(summary);
}

std::string boardSummaryParamName(size_t slot, Summary summary)
{
    return "SUM_" + slotPart(slot) + "_" + summaryName(summary);
}

std::string crateSummaryParamName(Summary summary)
{
    return std::string("SUM_") + summaryName(summary);
}

bool hasSummaries(const BoardLayout &board)
{
    for (const ChannelLayout &channel : board.channels) {
        for (const LayoutItem &item : channel.parameters) {
            if (item.kind == ItemKind::channelStatus && item.readable()) {
                return true;
            }
        }
    }
    return false;
}

std::vector<size_t> summarizedSlots(const CrateLayout &crate)
{
    std::vector<size_t> slots;
    for (const BoardLayout &board : crate.boards) {
        if (hasSummaries(board)) {
            slots.push_back(board.slot);
        }
    }
    return slots;
}
