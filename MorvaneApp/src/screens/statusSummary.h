// statusSummary.h - the status summaries of a port that knows every channel
// status word each cycle: per board and for the whole crate, how many
// channels are on, ramping and tripped, and whether any has a fault bit of
// MAJOR severity.  Their bits come from the status-bit table (statusBits.h),
// their names from here, so that the port that makes their records and the
// screens that show them agree.
#ifndef MORVANE_STATUS_SUMMARY_H
#define MORVANE_STATUS_SUMMARY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crateLayout.h"

enum class Summary { on, ramping, tripped, fault };

struct SummaryKind {
    Summary summary;
    const char *name;   // the last part of the record name: "RAMPING"
    const char *label;  // on the screens: "Ramping"
    const char *description;
};

// The four, in the order on, ramping, tripped, fault.  The first three are
// counts of channels (longin), fault is one bit (bi).
const std::vector<SummaryKind> &summaryKinds();

// The bits of a channel status word that make a channel count in a summary:
// on (_ON), ramping (_RU or _RD), tripped (_IT or _ET), fault (every bit of
// MAJOR severity).
uint32_t summaryMask(Summary summary);

// Record names without the prefix and ":Rd": "SUM:S03:ON", "SUM:ON".
std::string boardSummaryRecordName(size_t slot, Summary summary);
std::string crateSummaryRecordName(Summary summary);
// asyn parameter names: "SUM_S03_ON", "SUM_ON".
std::string boardSummaryParamName(size_t slot, Summary summary);
std::string crateSummaryParamName(Summary summary);

// A board gets summaries when one of its channels has a readable channel
// status word with records; the crate gets them when a board does.
bool hasSummaries(const BoardLayout &board);
// The slots of the boards that get summaries, ascending.
std::vector<size_t> summarizedSlots(const CrateLayout &crate);

#endif  // MORVANE_STATUS_SUMMARY_H
