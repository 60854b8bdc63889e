// channelNameRules.cpp - the names a channel may be given.
#include "channelNameRules.h"

#include <cstdio>

#include "channelNameCalls.h"

std::string channelNameProblem(const std::string &name)
{
    if (name.size() > longestChannelName) {
        return "it has " + std::to_string(name.size()) + " characters, more than the " +
               std::to_string(longestChannelName) + " a channel name may have";
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            return std::string("it holds the byte ") + code +
                   ": a channel name holds only printable ASCII (0x20 to 0x7E)";
        }
    }
    return {};
}
