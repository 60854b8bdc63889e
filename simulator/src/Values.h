// How values travel through the wrapper's untyped buffers: parameters as one
// 4-byte item per list element (float for numeric, 32-bit integers for the
// rest), properties at their type's width.
#ifndef HVSIM_VALUES_H
#define HVSIM_VALUES_H

#include <cstddef>
#include <string>

#include "hvsim/Simulator.h"

namespace hvsim::detail {

// Longest string property value, NUL included.
constexpr std::size_t propertyTextSize = 4096;
// Longest on/off state text written by *ParamProp, NUL included.
constexpr std::size_t stateTextSize = 30;

// `value` (the parameter's, or a reading with its noise) at the parameter's width.
void putParameterValue(const Parameter &parameter, double value, void *list, std::size_t index);
double takeParameterValue(const Parameter &parameter, const void *list, std::size_t index);
std::string formatParameterValue(const Parameter &parameter, double value);

void putPropertyValue(const Property &property, void *destination);
// `property` with its value replaced by the one in `source`.
Property takePropertyValue(const Property &property, const void *source);
std::string formatPropertyValue(const Property &property);

// Shortest decimal text that reads back as the same float.
std::string formatFloat(float value);

}  // namespace hvsim::detail

#endif  // HVSIM_VALUES_H
