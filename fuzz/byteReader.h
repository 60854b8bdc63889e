// byteReader.h - the fuzz input read front to back as choices.  Once the
// bytes run out every read gives 0, so that any input decodes.
#ifndef MORVANE_FUZZ_BYTE_READER_H
#define MORVANE_FUZZ_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace cratefuzz {

class ByteReader {
public:
    ByteReader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return next_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[next_++]; }
    std::uint32_t word()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }
    bool flag() { return (byte() & 1) != 0; }
    // A number from 0 to n - 1 (0 when n is 0).
    std::size_t below(std::size_t n)
    {
        if (n == 0) {
            return 0;
        }
        return n <= 256 ? byte() % n : word() % n;
    }
    template <typename T, std::size_t N> const T &pick(const T (&choices)[N])
    {
        return choices[below(N)];
    }
    // Up to maxLength bytes of any value.
    std::string text(std::size_t maxLength)
    {
        std::string result(below(maxLength + 1), '\0');
        for (char &c : result) {
            c = static_cast<char>(byte());
        }
        return result;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

}  // namespace cratefuzz

#endif  // MORVANE_FUZZ_BYTE_READER_H
