#include "Values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace hvsim::detail {
namespace {

// Copies bytes instead of assigning through a cast pointer, so the buffer need not be aligned for
// T. T sets both the width and the stride, so the exact type matters at each call.
template <typename T>
void put(void *destination, std::size_t index, T value)
{
    std::memcpy(static_cast<char *>(destination) + index * sizeof(T), &value, sizeof(T));
}

template <typename T>
T take(const void *source, std::size_t index)
{
    T value;
    std::memcpy(&value, static_cast<const char *>(source) + index * sizeof(T), sizeof(T));
    return value;
}

// Integer kinds keep whole numbers; anything a test sets beyond 64 bits is
// clamped first, so that the cast to the wrapper's width only wraps.
std::int64_t whole(double value)
{
    // std::clamp passes NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Slightly below 2^63, about 9.223e18, so the cast stays in range. It drops the fraction: -2.7
    // becomes -2.
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

// Narrowing keeps the low bits: 70000 as a 16-bit unsigned value becomes 4464, and -1 as a 32-bit
// one becomes 4294967295.
template <typename T>
T integer(double value)
{
    return static_cast<T>(whole(value));
}

}  // namespace

void putParameterValue(const Parameter &parameter, double value, void *list, std::size_t index)
{
    switch (parameter.type) {
    case typeNumeric:
        put(list, index, static_cast<float>(value));
        break;
    case typeBinary:
        put(list, index, integer<std::int32_t>(value));
        break;
    default:
        put(list, index, integer<std::uint32_t>(value));
        break;
    }
}

// The same four bytes read differently by type: all bits set gives -1 for typeBinary and
// 4294967295 in the default case.
double takeParameterValue(const Parameter &parameter, const void *list, std::size_t index)
{
    switch (parameter.type) {
    case typeNumeric:
        return take<float>(list, index);
    case typeBinary:
        return take<std::int32_t>(list, index);
    default:
        return take<std::uint32_t>(list, index);
    }
}

std::string formatParameterValue(const Parameter &parameter, double value)
{
    if (parameter.type == typeNumeric) {
        // Goes through float so that the text shows what the wrapper's float can hold: 0.1 gives
        // "0.1", without the digits a widened float would show.
        return formatFloat(static_cast<float>(value));
    }
    return std::to_string(whole(value));
}

void putPropertyValue(const Property &property, void *destination)
{
    switch (property.type) {
    case propString: {
        // Text that is too long is cut so that the terminator still fits.
        const std::size_t length = std::min(property.text.size(), propertyTextSize - 1);
        std::memcpy(destination, property.text.data(), length);
        static_cast<char *>(destination)[length] = '\0';
        break;
    }
    case propReal:
        put(destination, 0, static_cast<float>(property.number));
        break;
    case propUInt16:
        put(destination, 0, integer<std::uint16_t>(property.number));
        break;
    case propInt16:
        put(destination, 0, integer<std::int16_t>(property.number));
        break;
    case propInt32:
        put(destination, 0, integer<std::int32_t>(property.number));
        break;
    case propBoolean:
        put(destination, 0, integer<std::uint8_t>(property.number));
        break;
    default:  // uint32, and type codes the wrapper does not know
        put(destination, 0, integer<std::uint32_t>(property.number));
        break;
    }
}

Property takePropertyValue(const Property &property, const void *source)
{
    // Starts from a copy, so name, type and the field not read here stay as they were.
    Property taken = property;
    switch (property.type) {
    case propString: {
        const char *text = static_cast<const char *>(source);
        // strnlen stops at the size limit, so a text without a terminator is not read beyond it.
        taken.text.assign(text, strnlen(text, propertyTextSize - 1));
        break;
    }
    case propReal:
        taken.number = take<float>(source, 0);
        break;
    case propUInt16:
        taken.number = take<std::uint16_t>(source, 0);
        break;
    case propInt16:
        taken.number = take<std::int16_t>(source, 0);
        break;
    case propInt32:
        taken.number = take<std::int32_t>(source, 0);
        break;
    case propBoolean:
        taken.number = take<std::uint8_t>(source, 0);
        break;
    default:
        taken.number = take<std::uint32_t>(source, 0);
        break;
    }
    return taken;
}

std::string formatPropertyValue(const Property &property)
{
    if (property.type == propString) {
        return property.text;
    }
    if (property.type == propReal) {
        return formatFloat(static_cast<float>(property.number));
    }
    return std::to_string(whole(property.number));
}

std::string formatFloat(float value)
{
    std::array<char, 32> text{};
    // Without a format or precision, to_chars writes the shortest text that reads back as the same
    // float, whatever the locale; 32 characters are ample. It adds no terminator, hence the string
    // built from the end pointer.
    const auto converted = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), converted.ptr);
}

}  // namespace hvsim::detail
