// recordGeneration.h - the records a port loads for its crate's items, from
// the record templates (recordTemplates.h): the macro texts of each kind of
// item, one bi or bo per bit of a status word (statusBits.h), the check of
// the record names against the prefix, and the records of the port's health.
// The crate's texts are data (recordTexts.h): an item with a text that a
// macro text cannot carry, or with a name that makes no record name, gets
// no records, and one whose limits make no range gets none of them, each
// with one line on standard error.
//
// Runs on the IOC shell's thread inside MorvaneConfig; the loader reports
// its own errors, and a record it cannot make costs only that record.
#ifndef MORVANE_RECORD_GENERATION_H
#define MORVANE_RECORD_GENERATION_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crate.h"
#include "statusBits.h"

// The bits of a status word that get records of their own: bit mask ->
// (record-name suffix, record description), in ascending bit order.
using statusRecordMap_t = const std::map<int32_t, std::pair<std::string, std::string>>;

// The table of a kind of status word, made from statusBits().
statusRecordMap_t &statusRecordMap(StatusWord word);

// A limit as the macro text shows it: the stream's default number format.
std::string limitText(float limit);

// What every item's records take from the item.
struct ItemRecordTexts {
    std::string place;       // for console lines: "slot 3, channel 5, parameter 'V0Set'"
    std::string paramName;   // the asyn parameter: "S03_C05_V0SET"
    std::string recordName;  // without the prefix, ":Rd" and ":St": "S03:C05:V0SET"
    std::string desc;        // "'Slot 3, Ch 5, V0Set (RW)'", in the model's quotes
    std::string mode;        // "RO", "WO", "RW" or "?"
};

// A numeric item's limits as the crate reports them.
struct ItemLimits {
    float min = 0;
    float max = 0;
};

class RecordGeneration {
public:
    // polled: the port is in poll mode (its inputs scan I/O Intr, and the
    // outputs of readable items follow their readback).  readOnly: the port
    // only watches its crate and loads no output record.  events: it has the
    // health records of event mode.
    RecordGeneration(std::string prefix, std::string portName, bool polled, bool readOnly = false,
                     bool events = false);

    // Why this crate's records cannot be loaded with the prefix; empty when
    // they can.  A prefix never mixes the records of two crates.
    std::string refusal(const ICrate &crate) const;
    // The prefix is this port's from now on.
    void claimPrefix() const;

    const std::string &prefix() const { return prefix_; }
    // Whether the port loads output records (":St"): not on a read-only
    // port.  Every kind of output record a port loads asks this.
    bool loadsOutputs() const { return !readOnly_; }
    // The output of this parameter follows the port's callbacks whatever
    // its mode: a whole-board command, which the port calls back once the
    // link is back after a cut.  Before its records are loaded.
    void followPort(const std::string &paramName);
    // Records of this name (without the prefix, ":Rd" and ":St") are the
    // port's own, of what owner says ("the name of slot 0, channel 3"): an
    // item of the crate with the same record name gets no records, with a
    // line that says so.  Before the items' records are loaded.
    void reserveRecordName(const std::string &recordName, const std::string &owner);

    // The records of one item, by its mode text ("RO", "WO", "RW").
    void loadInteger(const ItemRecordTexts &item) const;
    // egu empty: no units; no limits: LOPR, HOPR, DRVL and DRVH empty.
    // clamps: DRVL and DRVH take the limits too, else only LOPR and HOPR do.
    void loadFloat(const ItemRecordTexts &item, const std::string &egu,
                   std::optional<ItemLimits> limits, bool clamps) const;
    void loadString(const ItemRecordTexts &item) const;
    void loadBinary(const ItemRecordTexts &item, const std::string &onLabel,
                    const std::string &offLabel) const;
    // recordMap: the bits of word that get records, with their suffixes
    // and descriptions; word: whose severities the input records raise.
    // The item's own description is not used.
    void loadStatusBits(const ItemRecordTexts &item, const statusRecordMap_t &recordMap,
                        StatusWord word) const;
    // The health records of poll mode.
    void loadPollHealth() const;
    // The port loads the status summaries of the boards in these slots and
    // of the crate (statusSummary.h): their names count in refusal().
    void summarize(std::vector<size_t> slots);
    // Their records: a longin per count, a bi MAJOR while its fault is set.
    void loadSummaries() const;

private:
    // A macro of an item and its text, for the check of the item's texts.
    struct ItemText {
        const char *what;  // "on-state text"
        std::string text;
    };
    // Whether the item gets records: it is readable or writable, its record
    // name can be one and each of its texts a macro value; else false, with
    // a line for a readable or writable item.
    // bitRecords: the item's records are named after its bits (a status
    // word), so a reserved record name is not theirs.
    bool accepts(const ItemRecordTexts &item, std::initializer_list<ItemText> more,
                 bool bitRecords = false) const;
    std::string linkMacros(const std::string &paramName) const;
    std::string inputScan() const;
    std::string readbackPart(const std::string &mode, const std::string &paramName) const;
    size_t longestRecordName(const ICrate &crate) const;

    const std::string prefix_;
    const std::string portName_;
    const bool polled_;
    const bool readOnly_;
    const bool events_;
    std::set<std::string> followers_;
    std::vector<size_t> summarySlots_;
    std::map<std::string, std::string> reserved_;
};

// One record from its template; the loader reports its own errors.
void loadRecord(const char *recordType, const std::string &macros);

#endif  // MORVANE_RECORD_GENERATION_H
