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
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "crateReadings.h"
#include "naming.h"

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
    // Puts the value kept for index, as the item's own type Kept, into
    // *value; false when none is kept.
    template <typename Kept, typename Value> bool takeInto(int index, Value *value)
    {
        const std::optional<Kept> kept = take<Kept>(index);
        if (kept) {
            *value = static_cast<Value>(*kept);
        }
        return kept.has_value();
    }

    // Keeps the start-up value of each read-write item of map (asyn
    // parameter index -> board or channel parameter) that readings hold.
    template <typename Map> void keepReadWrite(const Map &map, const CrateReadings &readings)
    {
        for (const auto &[index, object] : map) {
            if (object->getModeCode() != readWriteMode) {
                continue;
            }
            if (const auto word = readings.find<uint32_t>(object->getSlot(), channelOf(*object),
                                                          object->getParam())) {
                add(index, *word);
            }
        }
    }

    void forget(int index);
    // Values are served from serve() on; clear() forgets them all.
    void serve();
    void clear();
    size_t size() const;

private:
    template <typename Object, typename = void> struct HasChannel : std::false_type {};
    template <typename Object>
    struct HasChannel<Object, std::void_t<decltype(std::declval<const Object &>().getChannel())>>
        : std::true_type {};
    // The channel of a channel parameter's place; a board parameter's is the board.
    template <typename Object> static size_t channelOf(const Object &object)
    {
        if constexpr (HasChannel<Object>::value) {
            return object.getChannel();
        } else {
            return CrateReadings::boardLevel;
        }
    }
    std::optional<uint32_t> takeWord(int index);

    mutable std::mutex mutex_;
    bool serving_ = false;
    std::unordered_map<int, uint32_t> words_;
};

// Serves values from the start of iocInit and clears them once the IOC runs.
void serveDuringIocInit(std::shared_ptr<StartupValues> values);

#endif  // MORVANE_STARTUP_VALUES_H
