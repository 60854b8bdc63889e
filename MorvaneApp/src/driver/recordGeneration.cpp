// recordGeneration.cpp - the records of a port's items.
#include "recordGeneration.h"

#include <algorithm>
#include <sstream>
#include <vector>

// The record loader only; the record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccessDefs.h>

#include "board.h"
#include "channel.h"
#include "configurationChecks.h"
#include "console.h"
#include "eventMode.h"
#include "naming.h"
#include "portLink.h"
#include "recordTemplates.h"
#include "recordTexts.h"
#include "statusSummary.h"

namespace {

// The longest name of the health records of poll mode.
constexpr const char *pollOverrunsRecord = "DRV:POLL_OVERRUNS:Rd";

// Prefixes whose records are loaded -> the port that loaded them.
std::map<std::string, std::string> &prefixesInUse()
{
    static std::map<std::string, std::string> prefixes;
    return prefixes;
}

statusRecordMap_t makeStatusRecordMap(StatusWord word)
{
    std::map<int32_t, std::pair<std::string, std::string>> rows;
    for (const StatusBit &bit : statusBits(word)) {
        rows.insert({bit.key, {bit.suffix, bit.description}});
    }
    return rows;
}

// The records of an item other than a status word, by its mode text: the
// input record gets the base part and the input part; the output record's
// text goes on from there with the output part, so that for a read-write
// item its last R (the output name) is the one the loader takes.  outputs:
// the port loads output records.
void loadItemRecords(const std::string &mode, bool outputs, std::string macros,
                     const std::string &inputPart, const char *inputType,
                     const std::string &outputPart, const char *outputType)
{
    if (isReadable(mode)) {
        macros += inputPart;
        loadRecord(inputType, macros);
    }
    if (outputs && isWritable(mode)) {
        macros += outputPart;
        loadRecord(outputType, macros);
    }
}

// The model's descriptions come in single quotes of its own: what they
// enclose is the crate's text, and the quotes stay as they are.
bool inModelQuotes(const std::string &desc)
{
    return desc.size() >= 2 && desc.front() == '\'' && desc.back() == '\'';
}

std::string descriptionText(const std::string &desc)
{
    return inModelQuotes(desc) ? desc.substr(1, desc.size() - 2) : desc;
}

std::string descriptionValue(const std::string &desc)
{
    return inModelQuotes(desc) ? desc : macroValue(desc);
}

size_t longestSuffix(const statusRecordMap_t &recordMap)
{
    size_t longest = 0;
    for (const auto &row : recordMap) {
        longest = std::max(longest, row.second.first.size());
    }
    return longest;
}

}  // namespace

statusRecordMap_t &statusRecordMap(StatusWord word)
{
    static statusRecordMap_t boardChannelStatus =
        makeStatusRecordMap(StatusWord::boardChannelStatus);
    static statusRecordMap_t channelStatus = makeStatusRecordMap(StatusWord::channelStatus);
    static statusRecordMap_t boardStatus = makeStatusRecordMap(StatusWord::boardStatus);
    switch (word) {
    case StatusWord::boardChannelStatus:
        return boardChannelStatus;
    case StatusWord::channelStatus:
        return channelStatus;
    case StatusWord::boardStatus:
        break;
    }
    return boardStatus;
}

std::string limitText(float limit)
{
    std::ostringstream text;
    text << static_cast<double>(limit);
    return text.str();
}

void loadRecord(const char *recordType, const std::string &macros)
{
    (void)dbLoadRecords(templateFile(recordType).c_str(), macros.c_str());
}

RecordGeneration::RecordGeneration(std::string prefix, std::string portName, bool polled,
                                   bool readOnly, bool events)
    : prefix_(std::move(prefix)), portName_(std::move(portName)), polled_(polled),
      readOnly_(readOnly), events_(events)
{}

std::string RecordGeneration::refusal(const ICrate &crate) const
{
    const auto user = prefixesInUse().find(prefix_);
    if (user != prefixesInUse().end()) {
        return "the prefix '" + prefix_ + "' is already used by the records of port '" +
               user->second + "'";
    }
    const size_t longest = longestRecordName(crate);
    if (prefix_.size() + longest > maxRecordNameLength) {
        return "its longest record name would have " + std::to_string(prefix_.size() + longest) +
               " characters, more than the " + std::to_string(maxRecordNameLength) +
               " EPICS allows; the prefix may have at most " +
               std::to_string(maxRecordNameLength - std::min(longest, maxRecordNameLength)) +
               " characters for this crate";
    }
    const TemplateSearch templates = findRecordTemplates();
    if (!templates.allFound) {
        return "the record templates were not found in " + templates.searched;
    }
    return {};
}

void RecordGeneration::claimPrefix() const
{
    prefixesInUse().insert({prefix_, portName_});
}

// The longest record name, without the prefix, that the crate's items get.
size_t RecordGeneration::longestRecordName(const ICrate &crate) const
{
    static const size_t ioSuffix = std::string(":Rd").size();
    size_t longest = 0;
    const auto note = [&longest](const auto &objects, size_t suffix) {
        for (const auto &object : objects) {
            const std::string mode = object->getMode();
            if (isReadable(mode) || isWritable(mode)) {
                longest = std::max(longest, object->getEpicsRecordName().size() + suffix);
            }
        }
    };
    if (polled_) {
        longest = std::max(longest, std::string(pollOverrunsRecord).size());
    }
    if (events_) {
        for (const char *health :
             {EventMode::eventsRecord, EventMode::ageRecord, EventMode::skippedRecord}) {
            longest = std::max(longest, std::string(health).size());
        }
    }
    for (const char *health :
         {PortLink::connectedRecord, PortLink::linkErrorRecord, PortLink::reconnectsRecord}) {
        longest = std::max(longest, std::string(health).size());
    }
    for (const SummaryKind &kind : summaryKinds()) {
        for (const size_t slot : summarySlots_) {
            longest =
                std::max(longest, boardSummaryRecordName(slot, kind.summary).size() + ioSuffix);
        }
        if (!summarySlots_.empty()) {
            longest = std::max(longest, crateSummaryRecordName(kind.summary).size() + ioSuffix);
        }
    }
    const size_t boardChannelSuffix =
        longestSuffix(statusRecordMap(StatusWord::boardChannelStatus));
    const size_t boardSuffix = longestSuffix(statusRecordMap(StatusWord::boardStatus));
    const size_t channelSuffix = longestSuffix(statusRecordMap(StatusWord::channelStatus));
    note(crate.getSystemPropertyIntegers(), ioSuffix);
    note(crate.getSystemPropertyFloats(), ioSuffix);
    note(crate.getSystemPropertyStrings(), ioSuffix);
    for (const Board &board : crate.getBoards()) {
        note(board->getBoardParameterNumerics(), ioSuffix);
        note(board->getBoardParameterOnOffs(), ioSuffix);
        note(board->getBoardParameterChStatuses(), boardChannelSuffix + ioSuffix);
        note(board->getBoardParameterBdStatuses(), boardSuffix + ioSuffix);
        for (const Channel &channel : board->getChannels()) {
            note(channel->getChannelParameterNumerics(), ioSuffix);
            note(channel->getChannelParameterOnOffs(), ioSuffix);
            note(channel->getChannelParameterChStatuses(), channelSuffix + ioSuffix);
            note(channel->getChannelParameterBinaries(), ioSuffix);
        }
    }
    return longest;
}

bool RecordGeneration::accepts(const ItemRecordTexts &item, std::initializer_list<ItemText> more,
                               bool bitRecords) const
{
    if (!isReadable(item.mode) && !isWritable(item.mode)) {
        return false;
    }
    if (const auto owner = reserved_.find(item.recordName);
        !bitRecords && owner != reserved_.end()) {
        printConsoleError("MorvaneConfig: port '" + portName_ + "': " + printableText(item.place) +
                          " is named " + item.recordName + " like " + owner->second +
                          "; it gets no record");
        return false;
    }
    const auto problemOf = [&item, more]() -> std::string {
        if (const std::string problem = recordNameProblem(item.recordName); !problem.empty()) {
            return "its record name " + printableText(item.recordName) + " is not one: " + problem;
        }
        std::vector<ItemText> texts = {{"asyn parameter name", item.paramName},
                                       {"description", descriptionText(item.desc)}};
        texts.insert(texts.end(), more);
        for (const ItemText &text : texts) {
            if (const std::string problem = macroValueProblem(text.text); !problem.empty()) {
                return std::string("its ") + text.what + " holds " + problem;
            }
        }
        return {};
    };
    const std::string problem = problemOf();
    if (!problem.empty()) {
        printConsoleError("MorvaneConfig: port '" + portName_ + "': " + printableText(item.place) +
                          " gets no records: " + problem);
    }
    return problem.empty();
}

std::string RecordGeneration::linkMacros(const std::string &paramName) const
{
    return "P=" + prefix_ + ",PORT=" + portName_ + ",PARAM=" + macroValue(paramName);
}

std::string RecordGeneration::inputScan() const
{
    return polled_ ? "I/O Intr" : "1 second";
}

void RecordGeneration::reserveRecordName(const std::string &recordName, const std::string &owner)
{
    reserved_[recordName] = owner;
}

void RecordGeneration::followPort(const std::string &paramName)
{
    followers_.insert(paramName);
}

// Only a polled item's output follows the crate: a write-only one is never
// read.  A follower of the port's follows it in either mode.
std::string RecordGeneration::readbackPart(const std::string &mode,
                                           const std::string &paramName) const
{
    return (polled_ && isReadable(mode)) || followers_.count(paramName) != 0 ? ",READBACK=1" : "";
}

void RecordGeneration::loadInteger(const ItemRecordTexts &item) const
{
    if (!accepts(item, {})) {
        return;
    }
    const std::string name = macroValue(item.recordName);
    loadItemRecords(item.mode, loadsOutputs(),
                    linkMacros(item.paramName) + ",DESC=" + descriptionValue(item.desc),
                    ",R=" + name + ":Rd,SCAN=" + inputScan(), "longin",
                    ",R=" + name + ":St" + readbackPart(item.mode, item.paramName), "longout");
}

void RecordGeneration::loadFloat(const ItemRecordTexts &item, const std::string &egu,
                                 std::optional<ItemLimits> limits, bool clamps) const
{
    if (!accepts(item, {{"units", egu}})) {
        return;
    }
    if (limits && !isRecordRange(limits->min, limits->max)) {
        printConsoleError("MorvaneConfig: port '" + portName_ + "': " + printableText(item.place) +
                          " gets no limits: the crate reports Minval " + limitText(limits->min) +
                          " and Maxval " + limitText(limits->max) + ", which make no range");
        limits.reset();
    }
    const std::string min = limits ? limitText(limits->min) : "";
    const std::string max = limits ? limitText(limits->max) : "";
    const std::string name = macroValue(item.recordName);
    loadItemRecords(item.mode, loadsOutputs(),
                    linkMacros(item.paramName) + ",DESC=" + descriptionValue(item.desc) +
                        ",EGU=" + macroValue(egu) + ",LOPR=" + min + ",HOPR=" + max,
                    ",SCAN=" + inputScan() + ",R=" + name + ":Rd", "ai",
                    ",DRVL=" + (clamps ? min : "") + ",DRVH=" + (clamps ? max : "") + ",R=" + name +
                        ":St" + readbackPart(item.mode, item.paramName),
                    "ao");
}

void RecordGeneration::loadString(const ItemRecordTexts &item) const
{
    if (!accepts(item, {})) {
        return;
    }
    const std::string name = macroValue(item.recordName);
    loadItemRecords(item.mode, loadsOutputs(),
                    linkMacros(item.paramName) + ",DESC=" + descriptionValue(item.desc) +
                        ",NELM=4096",
                    ",R=" + name + ":Rd,SCAN=" + inputScan(), "stringin",
                    ",R=" + name + ":St" + readbackPart(item.mode, item.paramName), "stringout");
}

void RecordGeneration::loadBinary(const ItemRecordTexts &item, const std::string &onLabel,
                                  const std::string &offLabel) const
{
    if (!accepts(item, {{"off-state text", offLabel}, {"on-state text", onLabel}})) {
        return;
    }
    const std::string name = macroValue(item.recordName);
    loadItemRecords(item.mode, loadsOutputs(),
                    linkMacros(item.paramName) + ",DESC=" + descriptionValue(item.desc) + ",ZNAM=" +
                        macroValue(offLabel) + ",ONAM=" + macroValue(onLabel) + ",MASK=1",
                    ",SCAN=" + inputScan() + ",R=" + name + ":Rd", "bi",
                    ",R=" + name + ":St" + readbackPart(item.mode, item.paramName), "bo");
}

// A status word is one parameter; each bit of its table gets its own records.
void RecordGeneration::loadStatusBits(const ItemRecordTexts &item,
                                      const statusRecordMap_t &recordMap, StatusWord word) const
{
    // The bits' records carry the table's descriptions, not the item's.
    if (!accepts({item.place, item.paramName, item.recordName, "", item.mode}, {}, true)) {
        return;
    }
    const std::string statusBase = linkMacros(item.paramName) + ",ZNAM=Off,ONAM=On";
    // A fault bit's input record raises its alarm while the bit is set.
    const auto severity = [word](int32_t key) {
        const AlarmSeverity set = faultSeverity(word, key);
        return set == AlarmSeverity::none ? std::string()
                                          : std::string(",OSV=") + severityChoice(set);
    };
    const auto loadBits = [&](const std::string &scan, const char *suffix, const char *recordType,
                              bool withSeverity) {
        for (const auto &[key, row] : recordMap) {
            loadRecord(recordType, statusBase + ",SCAN=" + scan + ",MASK=" + std::to_string(key) +
                                       ",DESC=" + macroValue(row.second) +
                                       ",R=" + macroValue(item.recordName + row.first + suffix) +
                                       (withSeverity ? severity(key)
                                                     : readbackPart(item.mode, item.paramName)));
        }
    };
    if (isReadable(item.mode)) {
        loadBits(inputScan(), ":Rd", "bi", true);
    }
    if (loadsOutputs() && isWritable(item.mode)) {
        loadBits("Passive", ":St", "bo", false);
    }
}

void RecordGeneration::summarize(std::vector<size_t> slots)
{
    summarySlots_ = std::move(slots);
}

void RecordGeneration::loadSummaries() const
{
    const std::string base = "P=" + prefix_ + ",PORT=" + portName_ + ",SCAN=I/O Intr";
    const auto load = [&base](const std::string &paramName, const std::string &recordName,
                              const SummaryKind &kind) {
        const std::string macros = base + ",PARAM=" + paramName + ",R=" + recordName +
                                   ":Rd,DESC=" + macroValue(kind.description);
        if (kind.summary == Summary::fault) {
            loadRecord("bi", macros + ",MASK=1,ZNAM=OK,ONAM=Fault,OSV=MAJOR");
        } else {
            loadRecord("longin", macros);
        }
    };
    for (const size_t slot : summarySlots_) {
        for (const SummaryKind &kind : summaryKinds()) {
            load(boardSummaryParamName(slot, kind.summary),
                 boardSummaryRecordName(slot, kind.summary), kind);
        }
    }
    if (summarySlots_.empty()) {
        return;
    }
    for (const SummaryKind &kind : summaryKinds()) {
        load(crateSummaryParamName(kind.summary), crateSummaryRecordName(kind.summary), kind);
    }
}

void RecordGeneration::loadPollHealth() const
{
    const std::string base = "P=" + prefix_ + ",PORT=" + portName_ + ",SCAN=I/O Intr";
    loadRecord("ai", base + ",PARAM=DRV_POLL_CYCLE,R=DRV:POLL_CYCLE:Rd,EGU=s,PREC=4,"
                            "DESC=Duration of the last poll cycle");
    loadRecord("longin", base + ",PARAM=DRV_POLL_OVERRUNS,R=" + pollOverrunsRecord +
                             ",DESC=Poll cycles longer than the period");
    loadRecord("longin", base + ",PARAM=DRV_POLL_FAILED,R=DRV:POLL_FAILED:Rd,"
                                "DESC=Failed calls of the last poll cycle");
}
