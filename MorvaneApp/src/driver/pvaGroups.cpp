// pvaGroups.cpp - the PV Access group of every channel.
#include "pvaGroups.h"

#include <cctype>
#include <map>

// The database's static part only; the record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccessDefs.h>
#include <dbStaticLib.h>

#include "board.h"
#include "recordGeneration.h"
#include "recordTexts.h"

namespace {

// The members by the last part of their record names, with the place of
// each output in a put to the group: the limits before the switch.
const std::map<std::string, std::optional<int>> &memberParameters()
{
    static const std::map<std::string, std::optional<int>> members = {
        {"VMON", std::nullopt}, {"IMON", std::nullopt}, {"V0SET", 1}, {"I0SET", 2}, {"PW", 3}};
    return members;
}

// "S00:C02:V0SET" -> {"S00:C02", "V0SET"}
std::pair<std::string, std::string> splitRecordName(const std::string &recordName)
{
    const size_t colon = recordName.rfind(':');
    if (colon == std::string::npos) {
        return {"", recordName};
    }
    return {recordName.substr(0, colon), recordName.substr(colon + 1)};
}

template <typename T>
void addMembers(const std::vector<T> &parameters,
                const std::function<bool(const std::string &)> &recordExists, ChannelGroup &group)
{
    for (const T &parameter : parameters) {
        const auto [channelName, item] = splitRecordName(parameter->getEpicsRecordName());
        const auto member = memberParameters().find(item);
        if (member == memberParameters().end()) {
            continue;
        }
        const std::string field = groupFieldName(parameter->getParam());
        const std::string input = parameter->getEpicsRecordName() + ":Rd";
        const std::string output = parameter->getEpicsRecordName() + ":St";
        if (recordExists(input)) {
            group.members.push_back({input, field, std::nullopt});
        }
        if (member->second && recordExists(output)) {
            group.members.push_back({output, "St." + field, member->second});
        }
        group.name = channelName;
    }
}

bool recordInDatabase(const std::string &name)
{
    DBENTRY entry;
    dbInitEntry(pdbbase, &entry);
    const bool found = dbFindRecord(&entry, name.c_str()) == 0;
    dbFinishEntry(&entry);
    return found;
}

}  // namespace

std::string groupFieldName(const std::string &crateName)
{
    std::string field;
    for (const char c : crateName) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') {
            field += c;
        }
    }
    return field;
}

ChannelGroup channelGroup(const IChannel &channel,
                          const std::function<bool(const std::string &)> &recordExists)
{
    ChannelGroup group;
    addMembers(channel.getChannelParameterNumerics(), recordExists, group);
    addMembers(channel.getChannelParameterOnOffs(), recordExists, group);
    return group;
}

size_t loadPvaGroups(const ICrate &crate, const std::string &prefix)
{
    const auto exists = [&prefix](const std::string &name) {
        return recordInDatabase(prefix + name);
    };
    size_t groups = 0;
    for (const Board &board : crate.getBoards()) {
        for (const Channel &channel : board->getChannels()) {
            const ChannelGroup group = channelGroup(*channel, exists);
            if (group.members.empty()) {
                continue;
            }
            ++groups;
            for (const GroupMember &member : group.members) {
                const std::string macros = "P=" + prefix + ",R=" + macroValue(member.record) +
                                           ",GROUP=" + macroValue(prefix + group.name) +
                                           ",FIELD=" + member.field;
                if (member.putOrder) {
                    loadRecord("pvaGroupSetpoint",
                               macros + ",PUTORDER=" + std::to_string(*member.putOrder));
                } else {
                    loadRecord("pvaGroupMember", macros);
                }
            }
        }
    }
    return groups;
}
