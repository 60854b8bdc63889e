#include "EventWire.h"

#include <algorithm>
#include <cstring>

namespace hvsim::detail {
namespace {

constexpr char magic[4] = {'H', 'V', 'E', 'V'};

void putU32(std::string &out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

void putI32(std::string &out, std::int32_t value)
{
    putU32(out, static_cast<std::uint32_t>(value));
}

void putBytes(std::string &out, const std::string &bytes, std::size_t most)
{
    out.append(bytes, 0, std::min(bytes.size(), most));
}

// Reads the payload front to back; every take checks that the bytes are there.
class Reader {
public:
    explicit Reader(const std::string &bytes) : bytes_(bytes) {}

    bool u8(std::uint8_t &value)
    {
        if (left() < 1) {
            return false;
        }
        value = static_cast<std::uint8_t>(bytes_[at_++]);
        return true;
    }
    bool u16(std::uint16_t &value)
    {
        std::uint8_t low = 0, high = 0;
        if (left() < 2 || !u8(low) || !u8(high)) {
            return false;
        }
        value = static_cast<std::uint16_t>(low | (high << 8));
        return true;
    }
    bool u32(std::uint32_t &value)
    {
        if (left() < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[at_++])) << (8 * i);
        }
        return true;
    }
    bool i32(std::int32_t &value)
    {
        std::uint32_t raw = 0;
        if (!u32(raw)) {
            return false;
        }
        std::memcpy(&value, &raw, sizeof value);
        return true;
    }
    bool text(std::string &value, std::size_t length)
    {
        if (left() < length) {
            return false;
        }
        value.assign(bytes_, at_, length);
        at_ += length;
        return true;
    }
    std::size_t left() const { return bytes_.size() - at_; }

private:
    const std::string &bytes_;
    std::size_t at_ = 0;
};

bool decodeValue(Reader &in, EventValue &value, std::string &problem)
{
    std::uint8_t kind = 0;
    if (!in.u8(kind)) {
        problem = "an event ends before its value kind";
        return false;
    }
    value.kind = static_cast<ValueKind>(kind);
    switch (value.kind) {
    case ValueKind::none:
        return true;
    case ValueKind::real: {
        std::uint32_t raw = 0;
        if (!in.u32(raw)) {
            problem = "an event ends inside its float";
            return false;
        }
        std::memcpy(&value.real, &raw, sizeof raw);
        return true;
    }
    case ValueKind::integer:
        if (!in.i32(value.integer)) {
            problem = "an event ends inside its int";
            return false;
        }
        return true;
    case ValueKind::text: {
        std::uint16_t length = 0;
        if (!in.u16(length) || length > maxTextBytes || !in.text(value.text, length)) {
            problem = "an event's text does not fit (" + std::to_string(length) + " bytes)";
            return false;
        }
        return true;
    }
    }
    problem = "an event's value kind " + std::to_string(kind) + " is none of 0 to 3";
    return false;
}

bool decodeEvent(Reader &in, WireEvent &event, std::string &problem)
{
    std::uint8_t itemLength = 0;
    if (!in.i32(event.type) || !in.i32(event.handle) || !in.i32(event.board) ||
        !in.i32(event.channel) || !in.u8(itemLength)) {
        problem = "an event ends inside its header";
        return false;
    }
    if (event.type < 0 || event.type > maxEventType) {
        problem = "an event's type " + std::to_string(event.type) + " is none of 0 to 3";
        return false;
    }
    if (itemLength > maxItemBytes || !in.text(event.item, itemLength)) {
        problem = "an event's item name does not fit (" + std::to_string(itemLength) + " bytes)";
        return false;
    }
    return decodeValue(in, event.value, problem);
}

}  // namespace

bool EventValue::operator==(const EventValue &other) const
{
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case ValueKind::real:
        return std::memcmp(&real, &other.real, sizeof real) == 0;
    case ValueKind::integer:
        return integer == other.integer;
    case ValueKind::text:
        return text == other.text;
    default:
        return true;
    }
}

std::string encodeFrame(const WireBatch &batch)
{
    std::string payload;
    payload += static_cast<char>(batch.system);
    for (std::uint8_t board : batch.boards) {
        payload += static_cast<char>(board);
    }
    const std::size_t count = std::min<std::size_t>(batch.events.size(), maxFrameEvents);
    putU32(payload, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const WireEvent &event = batch.events[i];
        putI32(payload, event.type);
        putI32(payload, event.handle);
        putI32(payload, event.board);
        putI32(payload, event.channel);
        payload += static_cast<char>(std::min(event.item.size(), maxItemBytes));
        putBytes(payload, event.item, maxItemBytes);
        payload += static_cast<char>(event.value.kind);
        switch (event.value.kind) {
        case ValueKind::real: {
            std::uint32_t raw = 0;
            std::memcpy(&raw, &event.value.real, sizeof raw);
            putU32(payload, raw);
            break;
        }
        case ValueKind::integer:
            putI32(payload, event.value.integer);
            break;
        case ValueKind::text: {
            const std::size_t length = std::min(event.value.text.size(), maxTextBytes);
            payload += static_cast<char>(length & 0xFF);
            payload += static_cast<char>(length >> 8);
            putBytes(payload, event.value.text, maxTextBytes);
            break;
        }
        case ValueKind::none:
            break;
        }
    }
    std::string frame(magic, sizeof magic);
    putU32(frame, static_cast<std::uint32_t>(payload.size()));
    return frame + payload;
}

std::optional<std::uint32_t> payloadLength(const unsigned char (&header)[frameHeaderSize],
                                           std::string &problem)
{
    if (std::memcmp(header, magic, sizeof magic) != 0) {
        problem = "not an event frame";
        return std::nullopt;
    }
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        length |= static_cast<std::uint32_t>(header[4 + i]) << (8 * i);
    }
    if (length > maxPayload) {
        problem = "a frame of " + std::to_string(length) + " bytes (at most " +
                  std::to_string(maxPayload) + ")";
        return std::nullopt;
    }
    return length;
}

std::optional<WireBatch> decodePayload(const std::string &payload, std::string &problem)
{
    Reader in(payload);
    WireBatch batch;
    std::uint32_t count = 0;
    bool whole = in.u8(batch.system);
    for (std::uint8_t &board : batch.boards) {
        whole = whole && in.u8(board);
    }
    if (!whole || !in.u32(count)) {
        problem = "a frame ends inside its status";
        return std::nullopt;
    }
    if (count > maxFrameEvents || count > in.left() / smallestEvent) {
        problem = "a frame announces " + std::to_string(count) + " events in " +
                  std::to_string(in.left()) + " bytes";
        return std::nullopt;
    }
    batch.events.resize(count);
    for (WireEvent &event : batch.events) {
        if (!decodeEvent(in, event, problem)) {
            return std::nullopt;
        }
    }
    if (in.left() != 0) {
        problem = std::to_string(in.left()) + " bytes after the last event";
        return std::nullopt;
    }
    return batch;
}

}  // namespace hvsim::detail
