// faultSeverityTest.cpp - the severities of the status bits: one for every
// bit the port makes a record of, the faults an operator must act on MAJOR,
// the normal states none; and the templates taking them.

#include <map>
#include <optional>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// The record loader only; the record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccessDefs.h>

#include "driverSupport.h"
#include "operatorSupport.h"
#include "statusBits.h"

using testing::ElementsAreArray;

namespace {

const StatusWord allWords[] = {StatusWord::boardChannelStatus, StatusWord::channelStatus,
                               StatusWord::boardStatus};

// The mask of a bi record's link "@asynMask(PORT,0,MASK,1)PARAM".
std::optional<int32_t> linkMask(const std::string &link)
{
    const size_t first = link.find(',');
    const size_t second = first == std::string::npos ? first : link.find(',', first + 1);
    const size_t third = second == std::string::npos ? second : link.find(',', second + 1);
    if (link.compare(0, 10, "@asynMask(") != 0 || third == std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(link.substr(second + 1, third - second - 1));
}

// Mask and suffix of each bit record the port made for a status word, in
// load order: read off the records themselves.
std::vector<std::pair<int32_t, std::string>> bitRecords(const std::string &prefix,
                                                        const std::string &recordName)
{
    std::vector<std::pair<int32_t, std::string>> bits;
    const std::string start = prefix + recordName + "_";
    for (const drivertest::Record &record : drivertest::records({"INP"})) {
        const auto input = record.fields.find("INP");
        if (record.type != "bi" || record.name.compare(0, start.size(), start) != 0 ||
            input == record.fields.end()) {
            continue;
        }
        const std::optional<int32_t> mask = linkMask(input->second);
        const size_t nameEnd = prefix.size() + recordName.size();
        bits.emplace_back(mask.value_or(-1),
                          record.name.substr(nameEnd, record.name.size() - nameEnd - 3));
    }
    return bits;
}

std::vector<std::pair<int32_t, std::string>> tableBits(StatusWord word)
{
    std::vector<std::pair<int32_t, std::string>> bits;
    for (const StatusBit &bit : statusBits(word)) {
        bits.emplace_back(bit.key, bit.suffix);
    }
    return bits;
}

// The severity table has exactly the bits the port makes records of, for
// each kind of status word: a bit added to or dropped from the driver's
// tables without its severity fails here.
TEST(FaultSeverity, EveryBitThePortMakesARecordOfHasASeverity)
{
    const optest::ConfiguredCrate configured =
        optest::configureWithRecords(drivertest::smallCrate());
    const Board board = configured.model.crate->getBoards().front();
    const std::map<StatusWord, std::string> words = {
        {StatusWord::boardStatus,
         board->getBoardParameterBdStatuses().front()->getEpicsRecordName()},
        {StatusWord::boardChannelStatus,
         board->getBoardParameterChStatuses().front()->getEpicsRecordName()},
        {StatusWord::channelStatus, board->getChannels()
                                        .front()
                                        ->getChannelParameterChStatuses()
                                        .front()
                                        ->getEpicsRecordName()},
    };
    for (const auto &[word, recordName] : words) {
        SCOPED_TRACE(recordName);
        const auto made = bitRecords(configured.prefix, recordName);
        EXPECT_FALSE(made.empty());
        EXPECT_THAT(made, ElementsAreArray(tableBits(word)));
        for (const auto &[key, suffix] : made) {
            EXPECT_NO_THROW(faultSeverity(word, key)) << suffix;
        }
    }
}

struct SeverityCase {
    StatusWord word;
    int32_t key;
    const char *suffix;
    AlarmSeverity severity;
};

TEST(FaultSeverity, TripsAndOverCurrentAreMajorOnAndRampingAreNormal)
{
    const SeverityCase cases[] = {
        {StatusWord::channelStatus, 1, "_ON", AlarmSeverity::none},
        {StatusWord::channelStatus, 2, "_RU", AlarmSeverity::none},
        {StatusWord::channelStatus, 4, "_RD", AlarmSeverity::none},
        {StatusWord::channelStatus, 8, "_OC", AlarmSeverity::major},
        {StatusWord::channelStatus, 64, "_ET", AlarmSeverity::major},
        {StatusWord::channelStatus, 512, "_IT", AlarmSeverity::major},
        {StatusWord::boardChannelStatus, 1, "_ON", AlarmSeverity::none},
        {StatusWord::boardChannelStatus, 2, "_RU", AlarmSeverity::none},
        {StatusWord::boardChannelStatus, 4, "_RD", AlarmSeverity::none},
        {StatusWord::boardChannelStatus, 8, "_OC", AlarmSeverity::major},
        {StatusWord::boardChannelStatus, 64, "_ET", AlarmSeverity::major},
        {StatusWord::boardChannelStatus, 512, "_IT", AlarmSeverity::major},
    };
    for (const SeverityCase &c : cases) {
        EXPECT_EQ(faultSeverity(c.word, c.key), c.severity) << c.suffix;
    }
}

// Every bit but on and ramping is a fault of some severity, and the
// board's and the channel's word agree on the bits they share.
TEST(FaultSeverity, EveryOtherBitIsAFaultTheSameOnBoardAndChannel)
{
    for (const StatusWord word : allWords) {
        for (const StatusBit &bit : statusBits(word)) {
            const bool normal = word != StatusWord::boardStatus && bit.key <= 4;
            EXPECT_EQ(bit.severity == AlarmSeverity::none, normal) << bit.suffix;
        }
    }
    for (const StatusBit &bit : statusBits(StatusWord::boardChannelStatus)) {
        EXPECT_EQ(faultSeverity(StatusWord::channelStatus, bit.key), bit.severity) << bit.suffix;
    }
}

TEST(FaultSeverity, ABitWithoutRecordsHasNoSeverity)
{
    EXPECT_THROW(faultSeverity(StatusWord::channelStatus, 4096), std::out_of_range);
    EXPECT_THROW(faultSeverity(StatusWord::boardChannelStatus, 8192), std::out_of_range);
    EXPECT_THROW(faultSeverity(StatusWord::boardStatus, 64), std::out_of_range);
}

// The bi template takes each severity as its OSV (the loader refuses a text
// the menu lacks, and the field then keeps NO_ALARM); the outputs take an
// access security group, DEFAULT without one.
TEST(FaultSeverity, TemplatesTakeTheSeverityAndTheAccessGroup)
{
    drivertest::registerSupport();
    drivertest::deleteRecords();
    const AlarmSeverity severities[] = {AlarmSeverity::none, AlarmSeverity::minor,
                                        AlarmSeverity::major};
    for (const AlarmSeverity severity : severities) {
        const std::string name = std::string("SEV:") + severityChoice(severity);
        dbLoadRecords("bi.template", ("P=SEV:,R=" + std::string(severityChoice(severity)) +
                                      ",PORT=none,PARAM=none,OSV=" + severityChoice(severity))
                                         .c_str());
        const auto record = drivertest::findRecord(name);
        ASSERT_TRUE(record) << name;
        EXPECT_EQ(record->fields.at("OSV"), severityChoice(severity));
    }
    dbLoadRecords("bi.template", "P=SEV:,R=plain,PORT=none,PARAM=none");
    EXPECT_EQ(drivertest::findRecord("SEV:plain")->fields.at("OSV"), "NO_ALARM");
    for (const char *output : {"ao", "bo", "longout", "stringout"}) {
        const std::string file = std::string(output) + ".template";
        dbLoadRecords(file.c_str(),
                      (std::string("P=ASG:,R=") + output + ",PORT=none,PARAM=none").c_str());
        dbLoadRecords(file.c_str(), (std::string("P=ASG:,R=") + output +
                                     "_ops,PORT=none,PARAM=none,ASG=OPERATORS")
                                        .c_str());
        EXPECT_EQ(drivertest::findRecord(std::string("ASG:") + output)->fields.at("ASG"),
                  "DEFAULT");
        EXPECT_EQ(drivertest::findRecord(std::string("ASG:") + output + "_ops")->fields.at("ASG"),
                  "OPERATORS");
    }
    drivertest::deleteRecords();
}

}  // namespace
