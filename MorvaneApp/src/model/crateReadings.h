// crateReadings.h - the values of a whole crate read with list calls at
// start-up: every readable channel parameter of a board with one call over
// the board's channels that have it, every readable board parameter with
// one call over the slots that have it.
//
// A list the crate refuses leaves its items out; whoever needs one of them
// reads it on its own, so that only an item the crate refuses goes without.
#ifndef MORVANE_CRATE_READINGS_H
#define MORVANE_CRATE_READINGS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>

class ICrate;

class CrateReadings {
public:
    // The channel of a board parameter's place.
    static constexpr size_t boardLevel = static_cast<size_t>(-1);

    // No values: every item is read on its own.
    CrateReadings() = default;
    static CrateReadings read(const ICrate &crate);

    // The value read for the item, as the item's type (float, uint32_t or
    // int32_t); nullopt when it was not read.
    template <typename T>
    std::optional<T> find(size_t slot, size_t channel, const std::string &param) const
    {
        static_assert(sizeof(T) == sizeof(uint32_t), "list values are 32 bits wide");
        const auto entry = words_.find(Place{slot, channel, param});
        if (entry == words_.end()) {
            return std::nullopt;
        }
        T value;
        std::memcpy(&value, &entry->second, sizeof value);
        return value;
    }
    size_t size() const { return words_.size(); }

private:
    using Place = std::tuple<size_t, size_t, std::string>;
    std::map<Place, uint32_t> words_;
};

#endif  // MORVANE_CRATE_READINGS_H
