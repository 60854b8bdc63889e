// pvaGroups.h - one PV Access group per channel, for pvxs's IOC support:
// the group $(P)Snn:Cmm gathers the records of the channel's VMon, IMon,
// V0Set, I0Set and Pw, so that a PVA client reads the channel as one
// structure.  Each member record gets its Q:group info tag from a small
// template of its own (pvaGroupMember, pvaGroupSetpoint), loaded after the
// record; the shared record templates carry no tag.  Without pvxs's IOC
// support in the IOC the tags are never read.
//
// The fields are named after the crate's parameters (VMon, ...), each
// showing its input record (for a setpoint: the crate's readback); the
// outputs are the fields St.V0Set, St.I0Set and St.Pw, which a put to the
// group writes in that order (+putorder).  Every field is posted on its own
// when its record changes, and the group is not atomic.
//
// Runs on the IOC shell's thread inside MorvaneConfig, after the port's
// records are loaded.
#ifndef MORVANE_PVA_GROUPS_H
#define MORVANE_PVA_GROUPS_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "channel.h"
#include "crate.h"

// A group field name that pvxs takes for the crate's name of an item: only
// letters, digits and '_' stay, so that neither '.' (a structure) nor '[ ]'
// (an array element) nor any other character reaches it: "V0Set" ->
// "V0Set", "V0 Set" -> "V0Set", "I.Mon[1]" -> "IMon1".
std::string groupFieldName(const std::string &crateName);

// One record of a channel's group.
struct GroupMember {
    std::string record;           // without the prefix: "S00:C02:V0SET:St"
    std::string field;            // "St.V0Set"
    std::optional<int> putOrder;  // set for the outputs only
};

// The group of a channel: its name without the prefix ("S00:C02") and its
// members, of the records that exist (recordExists takes a name without
// the prefix).  No members: the channel has none of the five parameters'
// records.
struct ChannelGroup {
    std::string name;
    std::vector<GroupMember> members;
};
ChannelGroup channelGroup(const IChannel &channel,
                          const std::function<bool(const std::string &)> &recordExists);

// Loads the info tags of every channel's group of the crate, whose records
// carry the prefix; returns the number of groups.
size_t loadPvaGroups(const ICrate &crate, const std::string &prefix);

#endif  // MORVANE_PVA_GROUPS_H
