// writeGenerations.h - "newer wins" between the writes of a port's items and
// the values its reads bring: a value read by a call that began before the
// last write of its item was sent is older than what that write set, and
// must not replace it.
//
// A write is noted when it is sent (noteWrite); a read notes the generation
// at which it began (readStarts) and asks, for each item it brought, whether
// the item was written since (writtenSince).  Items are named by their asyn
// parameter index.  Safe to use from any thread.
#ifndef MORVANE_WRITE_GENERATIONS_H
#define MORVANE_WRITE_GENERATIONS_H

#include <cstdint>
#include <mutex>
#include <unordered_map>

class WriteGenerations {
public:
    using Generation = std::uint64_t;

    // The generation of a read that begins now.
    Generation readStarts() const;
    // A write of the item is sent now.
    void noteWrite(int index);
    // Whether a write of the item was sent after the read that began at
    // start: then that read's value of it is the older one.
    bool writtenSince(int index, Generation start) const;

private:
    mutable std::mutex mutex_;
    // One more for each write noted; the generation of the last.
    Generation current_ = 0;
    std::unordered_map<int, Generation> lastWrite_;
};

#endif  // MORVANE_WRITE_GENERATIONS_H
