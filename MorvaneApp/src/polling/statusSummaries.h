// statusSummaries.h - the status summaries of a port that knows every
// channel status word each cycle (statusSummary.h): counted from the
// status words in the port's table of polled values and kept in the same
// table, so that they reach their records in the same walk of the
// interrupt clients as the words themselves.
//
// A summary over a status word that is unreadable (its last read failed, or
// it was never read) has an error status: its record goes INVALID, and so
// does the crate's.
//
// Every method but the constructor and addTo() is called with the port
// locked.
#ifndef MORVANE_STATUS_SUMMARIES_H
#define MORVANE_STATUS_SUMMARIES_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "polledValues.h"

// The asyn parameters of the four summaries of a board or of the crate: the
// three counts Int32, fault UInt32Digital (0 or 1).
struct SummaryParameters {
    int on = -1;
    int ramping = -1;
    int tripped = -1;
    int fault = -1;
};

struct BoardSummaryPlan {
    size_t slot = 0;
    SummaryParameters parameters;
    // Per channel, the parameters of its polled channel status words; a
    // channel counts once, whatever number of words shows a bit.
    std::vector<std::vector<int>> channels;
};

class StatusSummaries {
public:
    StatusSummaries() = default;
    StatusSummaries(std::vector<BoardSummaryPlan> boards, SummaryParameters crate);

    bool holds(int index) const;
    // The summaries entered in values, before their first update.
    void addTo(PolledValues &values) const;

    // The status words of the boards in these slots have been stored in
    // values (a board of a poll cycle, a batch of events): their summaries
    // and the crate's are counted afresh and stored there.  The caller
    // delivers them.  A slot without summaries is passed over.
    void statusWordsChanged(PolledValues &values, const std::vector<size_t> &slots);
    // The same for every board.
    void allStatusWordsChanged(PolledValues &values);

private:
    struct Counts {
        int on = 0;
        int ramping = 0;
        int tripped = 0;
        bool fault = false;
        bool readable = true;
    };

    Counts count(const BoardSummaryPlan &board, const PolledValues &values) const;
    void update(PolledValues &values, size_t board);
    void storeCrate(PolledValues &values) const;

    std::vector<BoardSummaryPlan> boards_;
    std::vector<Counts> counts_;
    SummaryParameters crate_;
    std::set<int> indices_;
};

#endif  // MORVANE_STATUS_SUMMARIES_H
