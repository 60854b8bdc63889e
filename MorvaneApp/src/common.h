// common.h - the texts the crate model makes of what the crate reports:
// compact names, access-mode texts, engineering units, and the console line
// that every discovery step prints after an enumerating wrapper call.
#ifndef MORVANE_COMMON_H
#define MORVANE_COMMON_H

#include <cstdint>
#include <string>

// Prints "function '<f>' : <s>" and a line feed on standard output (printf).
void printMessage(const std::string &f, const std::string &s);

// The crate-side name without any white space, upper-cased: " ab Xy" -> "ABXY".
std::string processParamName(std::string name);

// 0 "RO", 1 "WO", 2 "RW", anything else "?".
std::string processMode(uint32_t mode);

// Unit code and decimal exponent as an engineering-unit text: (2, 3) -> "kV".
// Code 0 gives "", an unknown code "???", both without a prefix.
std::string processUnits(uint16_t units, int8_t exp);

// The wrapper's text for the last result on a handle ("" if it has none).
std::string wrapperErrorText(int32_t handle);

// Throws std::runtime_error("<function> failed: <wrapper text for handle>").
[[noreturn]] void throwWrapperError(const std::string &function, int32_t handle);

#endif  // MORVANE_COMMON_H
