// portSettings.cpp - the settings of the ports configured next.
#include "portSettings.h"

PortSettings &nextPortSettings()
{
    static PortSettings settings;
    return settings;
}

double pollPeriod()
{
    return nextPortSettings().pollPeriod;
}

const std::string &discoveryCacheDirectory()
{
    return nextPortSettings().discoveryCacheDirectory;
}

const std::string &screenDirectory()
{
    return nextPortSettings().screenDirectory;
}

bool channelNames()
{
    return nextPortSettings().channelNames;
}

const EventPorts &eventPorts()
{
    return nextPortSettings().eventPorts;
}
