// wrapperSerialNumber.h - the type of the crate map's serial numbers as the
// CAENHVWrapper.h of this build declares them: unsigned short in the
// wrapper's releases 5.x and 6.x, a 32-bit unsigned from release 7.0 on.
// The header need not say its release, so the type is read off the
// declaration of CAENHV_GetCrateMap itself.
//
// For the session's own units: it includes the vendor's header.
#ifndef MORVANE_WRAPPER_SERIAL_NUMBER_H
#define MORVANE_WRAPPER_SERIAL_NUMBER_H

#include <type_traits>

#include <CAENHVWrapper.h>

namespace wrapperDeclarations {

// What the SerNumList parameter of a crate map call points to.
template <typename Function> struct SerNumListPointee;

template <typename Result, typename Handle, typename NrOfSlot, typename NrOfChList,
          typename ModelList, typename DescriptionList, typename Serial, typename FmwRelMinList,
          typename FmwRelMaxList>
struct SerNumListPointee<Result (*)(Handle, NrOfSlot, NrOfChList, ModelList, DescriptionList,
                                    Serial **, FmwRelMinList, FmwRelMaxList)> {
    using type = Serial;
};

}  // namespace wrapperDeclarations

using WrapperSerialNumber =
    wrapperDeclarations::SerNumListPointee<decltype(&CAENHV_GetCrateMap)>::type;

static_assert(std::is_integral_v<WrapperSerialNumber> &&
                  (sizeof(WrapperSerialNumber) == 2 || sizeof(WrapperSerialNumber) == 4),
              "CAENHVWrapper.h declares the crate map's serial numbers neither 16-bit (releases "
              "5.x and 6.x of the HV wrapper) nor 32-bit (7.x): this module reads only those");

// The serial numbers as the crate map carries them, whatever the signedness
// of the declaration.
using WrapperSerialBits = std::make_unsigned_t<WrapperSerialNumber>;

#endif  // MORVANE_WRAPPER_SERIAL_NUMBER_H
