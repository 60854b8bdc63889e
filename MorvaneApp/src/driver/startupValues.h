// startupValues.h - the values a port read at start-up, kept until the IOC
// runs, so that the initial readback of the output records at iocInit costs
// the crate no second read.
//
// Each value is served once, by asyn parameter index, and only while iocInit
// builds the IOC (the records' initialisation); a write to the item (or a whole-board command)
// drops what it makes stale, so a setpoint never shows a value older than
// the last write.  Safe to use from any thread.
#ifndef MORVANE_STARTUP_VALUES_H
#define MORVANE_STARTUP_VALUES_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

class StartupValues {
public:
    void add(int index, uint32_t word);

    // The value kept for index as T (float, uint32_t or int32_t), which is
    // then forgotten; nullopt when none is kept.
    template <typename T> std::optional<T> take(int index)
    {
        static_assert(sizeof(T) == sizeof(uint32_t), "start-up values are 32 bits wide");
        const std::optional<uint32_t> word = takeWord(index);
        if (!word) {
            return std::nullopt;
        }
        T value;
        std::memcpy(&value, &*word, sizeof value);
        return value;
    }
    void forget(int index);
    // Values are served from serve() on; clear() forgets them all.
    void serve();
    void clear();
    size_t size() const;

private:
    std::optional<uint32_t> takeWord(int index);

    mutable std::mutex mutex_;
    bool serving_ = false;
    std::unordered_map<int, uint32_t> words_;
};

// Serves values from the start of iocInit and clears them once the IOC runs.
void serveDuringIocInit(std::shared_ptr<StartupValues> values);

#endif  // MORVANE_STARTUP_VALUES_H
