// writeGenerations.cpp - which is newer, a write of an item or a read of it.
#include "writeGenerations.h"

WriteGenerations::Generation WriteGenerations::readStarts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void WriteGenerations::noteWrite(int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lastWrite_[index] = ++current_;
}

bool WriteGenerations::writtenSince(int index, Generation start) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ == start) {
        return false;
    }
    const auto last = lastWrite_.find(index);
    return last != lastWrite_.end() && last->second > start;
}
