// statusSummaries.cpp - counting the channels of a board by their status
// words, and the crate's sums of the boards.
#include "statusSummaries.h"

#include <algorithm>
#include <utility>

#include "statusSummary.h"

namespace {

constexpr epicsUInt32 allBits = 0xFFFFFFFF;

void enter(PolledValues &values, const SummaryParameters &parameters)
{
    values.add(parameters.on, PolledValues::Kind::int32);
    values.add(parameters.ramping, PolledValues::Kind::int32);
    values.add(parameters.tripped, PolledValues::Kind::int32);
    values.add(parameters.fault, PolledValues::Kind::uint32Digital);
}

}  // namespace

StatusSummaries::StatusSummaries(std::vector<BoardSummaryPlan> boards, SummaryParameters crate)
    : boards_(std::move(boards)), crate_(crate)
{
    // A board not counted yet makes the crate's summaries unreadable.
    Counts uncounted;
    uncounted.readable = false;
    counts_.assign(boards_.size(), uncounted);
    const auto note = [this](const SummaryParameters &parameters) {
        indices_.insert({parameters.on, parameters.ramping, parameters.tripped, parameters.fault});
    };
    for (const BoardSummaryPlan &board : boards_) {
        note(board.parameters);
    }
    if (!boards_.empty()) {
        note(crate_);
    }
}

bool StatusSummaries::holds(int index) const
{
    return indices_.count(index) != 0;
}

void StatusSummaries::addTo(PolledValues &values) const
{
    for (const BoardSummaryPlan &board : boards_) {
        enter(values, board.parameters);
    }
    if (!boards_.empty()) {
        enter(values, crate_);
    }
}

StatusSummaries::Counts StatusSummaries::count(const BoardSummaryPlan &board,
                                               const PolledValues &values) const
{
    static const epicsUInt32 on = summaryMask(Summary::on);
    static const epicsUInt32 ramping = summaryMask(Summary::ramping);
    static const epicsUInt32 tripped = summaryMask(Summary::tripped);
    static const epicsUInt32 fault = summaryMask(Summary::fault);
    Counts counts;
    for (const std::vector<int> &words : board.channels) {
        epicsUInt32 bits = 0;
        for (const int index : words) {
            epicsUInt32 word = 0;
            if (values.getUInt32(index, &word, allBits) != asynSuccess) {
                counts.readable = false;
            }
            bits |= word;
        }
        counts.on += (bits & on) != 0 ? 1 : 0;
        counts.ramping += (bits & ramping) != 0 ? 1 : 0;
        counts.tripped += (bits & tripped) != 0 ? 1 : 0;
        counts.fault = counts.fault || (bits & fault) != 0;
    }
    return counts;
}

void StatusSummaries::update(PolledValues &values, size_t board)
{
    const Counts counts = count(boards_[board], values);
    counts_[board] = counts;
    const SummaryParameters &parameters = boards_[board].parameters;
    const asynStatus status = counts.readable ? asynSuccess : asynError;
    values.setInt32(parameters.on, counts.on);
    values.setInt32(parameters.ramping, counts.ramping);
    values.setInt32(parameters.tripped, counts.tripped);
    values.setUInt32(parameters.fault, counts.fault ? 1 : 0, allBits, 0);
    for (const int index :
         {parameters.on, parameters.ramping, parameters.tripped, parameters.fault}) {
        values.setStatus(index, status);
    }
}

void StatusSummaries::storeCrate(PolledValues &values) const
{
    Counts crate;
    for (const Counts &board : counts_) {
        crate.on += board.on;
        crate.ramping += board.ramping;
        crate.tripped += board.tripped;
        crate.fault = crate.fault || board.fault;
        crate.readable = crate.readable && board.readable;
    }
    const asynStatus status = crate.readable ? asynSuccess : asynError;
    values.setInt32(crate_.on, crate.on);
    values.setInt32(crate_.ramping, crate.ramping);
    values.setInt32(crate_.tripped, crate.tripped);
    values.setUInt32(crate_.fault, crate.fault ? 1 : 0, allBits, 0);
    for (const int index : {crate_.on, crate_.ramping, crate_.tripped, crate_.fault}) {
        values.setStatus(index, status);
    }
}

void StatusSummaries::statusWordsChanged(PolledValues &values, const std::vector<size_t> &slots)
{
    bool any = false;
    for (size_t board = 0; board < boards_.size(); ++board) {
        if (std::find(slots.begin(), slots.end(), boards_[board].slot) != slots.end()) {
            update(values, board);
            any = true;
        }
    }
    if (any) {
        storeCrate(values);
    }
}

void StatusSummaries::allStatusWordsChanged(PolledValues &values)
{
    for (size_t board = 0; board < boards_.size(); ++board) {
        update(values, board);
    }
    if (!boards_.empty()) {
        storeCrate(values);
    }
}
