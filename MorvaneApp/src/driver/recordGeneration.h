// recordGeneration.h - the records a port loads for its crate's items, from
// the record templates (recordTemplates.h): the macro texts of each kind of
// item, one bi or bo per bit of a status word (statusBits.h), the check of
// the record names against the prefix, and the records of the port's health.
//
// Runs on the IOC shell's thread inside MorvaneConfig; the loader reports
// its own errors, and a record it cannot make costs only that record.
#ifndef MORVANE_RECORD_GENERATION_H
#define MORVANE_RECORD_GENERATION_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "crate.h"
#include "statusBits.h"

// The bits of a status word that get records of their own: bit mask ->
// (record-name suffix, record description), in ascending bit order.
using statusRecordMap_t = const std::map<int32_t, std::pair<std::string, std::string>>;

// The table of a kind of status word, made from statusBits().
statusRecordMap_t &statusRecordMap(StatusWord word);

// A limit as the macro text shows it: the stream's default number format.
std::string limitText(float limit);

class RecordGeneration {
public:
    // polled: the port is in poll mode (its inputs scan I/O Intr, and the
    // outputs of readable items follow their readback).
    RecordGeneration(std::string prefix, std::string portName, bool polled);

    // Why this crate's records cannot be loaded with the prefix; empty when
    // they can.  A prefix never mixes the records of two crates.
    std::string refusal(const ICrate &crate) const;
    // The prefix is this port's from now on.
    void claimPrefix() const;

    const std::string &prefix() const { return prefix_; }
    // The output of this parameter follows the port's callbacks whatever
    // its mode: a whole-board command, which the port calls back once the
    // link is back after a cut.  Before its records are loaded.
    void followPort(const std::string &paramName);

    // The records of one item, by its mode text ("RO", "WO", "RW").
    void loadInteger(const std::string &paramName, const std::string &recordName,
                     const std::string &desc, const std::string &mode) const;
    // egu, min and max empty: the item has no units or limits.
    void loadFloat(const std::string &paramName, const std::string &recordName,
                   const std::string &desc, const std::string &mode, const std::string &egu,
                   const std::string &min, const std::string &max) const;
    void loadString(const std::string &paramName, const std::string &recordName,
                    const std::string &desc, const std::string &mode) const;
    void loadBinary(const std::string &paramName, const std::string &recordName,
                    const std::string &desc, const std::string &mode, const std::string &onLabel,
                    const std::string &offLabel) const;
    // recordMap: the bits of word that get records, with their suffixes
    // and descriptions; word: whose severities the input records raise.
    void loadStatusBits(const std::string &paramName, const std::string &recordName,
                        const std::string &mode, const statusRecordMap_t &recordMap,
                        StatusWord word) const;
    // The health records of poll mode.
    void loadPollHealth() const;

private:
    std::string linkMacros(const std::string &paramName) const;
    std::string inputScan() const;
    std::string readbackPart(const std::string &mode, const std::string &paramName) const;
    size_t longestRecordName(const ICrate &crate) const;

    const std::string prefix_;
    const std::string portName_;
    const bool polled_;
    std::set<std::string> followers_;
};

// One record from its template; the loader reports its own errors.
void loadRecord(const char *recordType, const std::string &macros);

#endif  // MORVANE_RECORD_GENERATION_H
