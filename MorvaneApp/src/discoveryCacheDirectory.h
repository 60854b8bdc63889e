// discoveryCacheDirectory.h - where the ports configured from now on keep
// their discovery cache (discoveryCache.h).
//
// MorvaneSetDiscoveryCache("dir") is set before MorvaneConfig, like the
// prefix, and applies to the ports configured after it until it is set
// again; "" turns it off (the default).
#ifndef MORVANE_DISCOVERY_CACHE_DIRECTORY_H
#define MORVANE_DISCOVERY_CACHE_DIRECTORY_H

#include <string>

// The directory for the ports configured from now on; empty: no cache.
const std::string &discoveryCacheDirectory();

// Registers the IOC shell command MorvaneSetDiscoveryCache.
void registerDiscoveryCacheCommand();

extern "C" {
// IOC shell command MorvaneSetDiscoveryCache; a null text turns it off.
int MorvaneSetDiscoveryCache(const char *directory);
}

#endif  // MORVANE_DISCOVERY_CACHE_DIRECTORY_H
