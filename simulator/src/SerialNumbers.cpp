#include "SerialNumbers.h"

#include "hvsim/Simulator.h"

namespace hvsim {

std::uint32_t largestSerial()
{
    return detail::largestSerialNumber;
}

namespace detail {

std::string serialOutOfRange(std::uint64_t serial)
{
    std::string text = std::to_string(serial) + " is out of range (0 to " +
                       std::to_string(largestSerialNumber);
    if (largestSerialNumber < std::numeric_limits<std::uint32_t>::max()) {
        text += ": release " HVSIM_LIB_SW_REL " of the wrapper, which the simulator was built as, "
                "has 16-bit serial numbers; HVSIM_WRAPPER_RELEASE=7 builds it as 7.0, with 32-bit "
                "ones";
    }
    return text + ")";
}

}  // namespace detail
}  // namespace hvsim
