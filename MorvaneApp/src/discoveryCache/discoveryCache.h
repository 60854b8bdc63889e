// discoveryCache.h - a crate's structure kept between starts of the IOC, so
// that a restart need not ask the crate for the properties of every channel
// parameter again.
//
// The file dir/<port>.discovery.json holds the crate's system properties
// (names, types, modes) and, per board, what the crate map says of it
// (slot, model, description, serial number, firmware, number of channels),
// its board parameters and its channels' parameters with their types,
// modes and properties.  A port whose crate cannot be reached at start-up
// is built from it and starts disconnected.  A board
// of the crate map found in the file alike takes its channels from it once
// one channel asked afresh matches (board.h).  A file that is damaged,
// truncated, of another format version or of another port is refused with
// one line, and the crate is discovered in full.  After a discovery that
// learnt something new the file is replaced whole (replaceFile).
#ifndef MORVANE_DISCOVERY_CACHE_H
#define MORVANE_DISCOVERY_CACHE_H

#include <optional>
#include <string>
#include <vector>

#include "channelDescription.h"
#include "crate.h"

// The text of a cache file, and the crate one holds; parseDiscoveryCache
// throws std::runtime_error with the reason for anything it refuses.
std::string discoveryCacheText(const std::string &port, const CrateShape &shape);
CrateShape parseDiscoveryCache(const std::string &text, const std::string &port);

// The cache of one port while MorvaneConfig discovers its crate.
class DiscoveryCache {
public:
    // Reads the port's file in directory; a refused file is reported and
    // read as none.
    DiscoveryCache(const std::string &directory, const std::string &port);

    // What the discovery may start from.
    DiscoveryOptions options() const;
    // Tells which boards came from the cache and writes the file when the
    // crate's boards are not all what it held.
    void update(ICrate &crate);

    const std::string &path() const;
    // The crate the file describes; null when there is none.
    const CrateShape *shape() const;

private:
    std::string directory_;
    std::string fileName_;
    std::string path_;
    std::string port_;
    std::optional<CrateShape> shape_;
};

#endif  // MORVANE_DISCOVERY_CACHE_H
