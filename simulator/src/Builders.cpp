// Builders.cpp - parameters and properties of crate descriptions in one line.
#include "hvsim/Simulator.h"

namespace hvsim {
namespace build {

// The value is not checked against the limits here. Writes are held to them only when max is above
// min (see refusedWrite).
Parameter numeric(const std::string &name, unsigned mode, double value, float min, float max,
                  std::uint16_t unit, std::int8_t exp)
{
    Parameter parameter = ofType(name, typeNumeric, mode, value);
    parameter.min = min;
    parameter.max = max;
    parameter.unit = unit;
    parameter.exp = exp;
    return parameter;
}

// The value is 0 or 1 by the rule refusedWrite applies to later writes; it is stored here as
// given.
Parameter onOff(const std::string &name, unsigned mode, double value, const std::string &on,
                const std::string &off)
{
    Parameter parameter = ofType(name, typeOnOff, mode, value);
    parameter.on = on;
    parameter.off = off;
    return parameter;
}

// The common base of numeric and onOff. Fields not set here, such as limits and state texts, keep
// the defaults of Parameter.
Parameter ofType(const std::string &name, unsigned type, unsigned mode, double value)
{
    Parameter parameter;
    parameter.name = name;
    parameter.type = type;
    parameter.mode = mode;
    parameter.value = value;
    return parameter;
}

// Takes the type as given, with no check that the number fits it.
Property numberProperty(const std::string &name, unsigned type, unsigned mode, double number)
{
    Property property;
    property.name = name;
    property.type = type;
    property.mode = mode;
    property.number = number;
    return property;
}

// The type is fixed to propString, and number keeps its default.
Property textProperty(const std::string &name, unsigned mode, const std::string &text)
{
    Property property;
    property.name = name;
    property.type = propString;
    property.mode = mode;
    property.text = text;
    return property;
}

}  // namespace build
}  // namespace hvsim
