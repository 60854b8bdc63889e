// The boards' serial numbers as the wrapper's release the simulator stands
// in for has them: 16-bit (releases 5.x and 6.x) or 32-bit (7.0 on).  The
// type is read off the declaration of CAENHV_GetCrateMap in CAENHVWrapper.h,
// which the build generated for HVSIM_WRAPPER_RELEASE, so that the header
// and the library cannot disagree.
#ifndef HVSIM_SERIALNUMBERS_H
#define HVSIM_SERIALNUMBERS_H

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "CAENHVWrapper.h"

namespace hvsim::detail {

// The pointee of the SerNumList parameter of a GetCrateMap.
template <typename Function>
struct SerNumListOf;

template <typename Result, typename Handle, typename Slots, typename Channels, typename Models,
          typename Descriptions, typename Serial, typename Minors, typename Majors>
struct SerNumListOf<Result (*)(Handle, Slots, Channels, Models, Descriptions, Serial **, Minors,
                               Majors)> {
    using type = Serial;
};

using SerialNumber = SerNumListOf<decltype(&CAENHV_GetCrateMap)>::type;

static_assert(std::is_integral_v<SerialNumber> && std::is_unsigned_v<SerialNumber> &&
                  (sizeof(SerialNumber) == 2 || sizeof(SerialNumber) == 4),
              "serial numbers are 16-bit or 32-bit unsigned");

// 65535 or 4294967295.
constexpr std::uint32_t largestSerialNumber = std::numeric_limits<SerialNumber>::max();

// Whether `serial` is one the crate map can carry.
constexpr bool servableSerial(std::uint64_t serial)
{
    return serial <= largestSerialNumber;
}

// Why `serial` (a number the crate map cannot carry) is refused, for the
// errors of crate descriptions, the fixture and the shell:
//   70000 is out of range (0 to 65535: ...)
std::string serialOutOfRange(std::uint64_t serial);

}  // namespace hvsim::detail

#endif  // HVSIM_SERIALNUMBERS_H
