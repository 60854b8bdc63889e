// statusBits.h - the bits of the crate's status words that get records of
// their own, and the alarm severity each bit's input record raises while the
// bit is set (the bi record's OSV).
//
// Over-current and the trips cut or limit the output: MAJOR.  Faults that
// leave the output running within its limits but out of tolerance, or that
// only spoil a temperature reading: MINOR.  Everything else that means the
// output is off or cannot be trusted: MAJOR.  On and ramping are normal.
#ifndef MORVANE_FAULT_SEVERITY_H
#define MORVANE_FAULT_SEVERITY_H

#include <cstdint>
#include <vector>

// The three kinds of status word, each with its own bits.
enum class StatusWord {
    boardChannelStatus,  // a board parameter of channel-status type
    channelStatus,       // a channel parameter of channel-status type
    boardStatus,         // a board parameter of board-status type
};

enum class AlarmSeverity { none, minor, major };

struct StatusBit {
    int32_t key;              // the bit's mask: 1 for bit 0, 2 for bit 1, ...
    const char *suffix;       // record-name suffix: "_OC"
    const char *description;  // record description: "Ch is in overcurrent"
    AlarmSeverity severity;   // of the bit's set state
};

// The bits of a kind of word that get records, in ascending key order.
const std::vector<StatusBit> &statusBits(StatusWord word);

// The severity of a set bit; std::out_of_range for a key the word has no
// record for (bit 12 of a channel status word, for one).
AlarmSeverity faultSeverity(StatusWord word, int32_t key);

// A severity as the record's alarm-severity menu names it: "NO_ALARM",
// "MINOR" or "MAJOR".
const char *severityChoice(AlarmSeverity severity);

#endif  // MORVANE_FAULT_SEVERITY_H
