// screenOptions.cpp - morvaneScreens's options.
#include "screenOptions.h"

bool takeScreenOption(const std::string &argument, ScreenOptions &options)
{
    if (argument == "--summaries") {
        options.summaries = true;
        return true;
    }
    if (argument == "--channel-names") {
        options.channelNames = true;
        return true;
    }
    return false;
}

std::string screenOptionsUsage()
{
    return "[--summaries] [--channel-names]";
}
