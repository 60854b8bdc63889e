// The frames an event connection carries from the crate to
// CAENHV_GetEventData: the simulator's own format, length-framed and checked
// field by field on the way in.  All integers little-endian.
//
//   frame    "HVEV", u32 payload length, payload
//   payload  u8 system status, u8[16] board statuses, u32 event count, events
//   event    i32 type (0 to 3), i32 system handle, i32 board, i32 channel,
//            u8 item length (0 to 20), the item's bytes,
//            u8 value kind (0 none, 1 float, 2 int, 3 text), the value:
//            float or int in 4 bytes, text as u16 length (0 to 1024) and bytes
#ifndef HVSIM_EVENTWIRE_H
#define HVSIM_EVENTWIRE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hvsim::detail {

constexpr std::size_t frameHeaderSize = 8;
// The most events of one frame; the sender splits larger batches.
constexpr std::uint32_t maxFrameEvents = 16384;
// The sizes the event structure of the vendor's header holds.
constexpr std::size_t maxItemBytes = 20;
constexpr std::size_t maxTextBytes = 1024;
// Types beyond CAENHV_ID_TYPE_t's (TRMODE, 3) are refused: the field is an
// enumeration, which holds no other value in C++.
constexpr std::int32_t maxEventType = 3;
constexpr std::size_t smallestEvent = 4 * 4 + 1 + 1;
constexpr std::uint32_t maxPayload =
    1 + 16 + 4 + maxFrameEvents * static_cast<std::uint32_t>(smallestEvent + maxItemBytes + 2 +
                                                             maxTextBytes);

enum class ValueKind : std::uint8_t { none = 0, real = 1, integer = 2, text = 3 };

struct EventValue {
    ValueKind kind = ValueKind::none;
    float real = 0;
    std::int32_t integer = 0;
    std::string text;
    bool operator==(const EventValue &other) const;
    bool operator!=(const EventValue &other) const { return !(*this == other); }
};

struct WireEvent {
    std::int32_t type = 0;  // CAENHV_ID_TYPE_t
    std::int32_t handle = -1;
    std::int32_t board = -1, channel = -1;
    std::string item;  // at most maxItemBytes
    EventValue value;
};

struct WireBatch {
    std::uint8_t system = 0;             // CAENHV_EVT_STATUS_t
    std::array<std::uint8_t, 16> boards{};
    std::vector<WireEvent> events;
};

// A frame of at most maxFrameEvents events, items and texts cut to their
// sizes.
std::string encodeFrame(const WireBatch &batch);

// The payload length a frame header announces, or nullopt (and why) for a
// header that is not one or announces more than maxPayload.
std::optional<std::uint32_t> payloadLength(const unsigned char (&header)[frameHeaderSize],
                                           std::string &problem);

// The batch of a payload, or nullopt (and why) when a field does not fit,
// a length or kind is out of range or bytes are left over.
std::optional<WireBatch> decodePayload(const std::string &payload, std::string &problem);

}  // namespace hvsim::detail

#endif  // HVSIM_EVENTWIRE_H
