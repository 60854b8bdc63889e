// channelNameRules.h - what a channel's name may hold to be sent to the
// crate: at most 11 characters, each printable ASCII (0x20 to 0x7E).
#ifndef MORVANE_CHANNEL_NAME_RULES_H
#define MORVANE_CHANNEL_NAME_RULES_H

#include <string>

// Why the crate is not sent this name ("it has 12 characters, ..."); empty
// when it may be.
std::string channelNameProblem(const std::string &name);

#endif  // MORVANE_CHANNEL_NAME_RULES_H
