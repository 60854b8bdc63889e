// naming.h - the texts the module makes of what the crate reports: compact
// names, slot and channel numbers in EPICS names, access-mode texts and
// engineering units.
#ifndef MORVANE_NAMING_H
#define MORVANE_NAMING_H

#include <cstddef>
#include <cstdint>
#include <string>

// The crate-side name without any white space, upper-cased: " ab Xy" -> "ABXY".
std::string processParamName(std::string name);

// Appends a slot or channel number as EPICS names show it: decimal, at
// least two digits wide with leading zeros: 3 -> "03", 12 -> "12", 123 -> "123".
void appendPaddedNumber(std::string &text, size_t number);

// The name the crate keeps for a channel (MorvaneSetChannelNames): its asyn
// parameter, "NAME_S03_C05", and its record name without the prefix, ":Rd"
// and ":St", "S03:C05:NAME".
std::string channelNameParam(size_t slot, size_t channel);
std::string channelNameRecord(size_t slot, size_t channel);

// The access modes the crate reports for an item, and what each allows.
enum AccessMode : uint32_t { readOnlyMode = 0, writeOnlyMode = 1, readWriteMode = 2 };
constexpr bool isReadable(uint32_t mode)
{
    return mode == readOnlyMode || mode == readWriteMode;
}
constexpr bool isWritable(uint32_t mode)
{
    return mode == writeOnlyMode || mode == readWriteMode;
}

// 0 "RO", 1 "WO", 2 "RW", anything else "?".
std::string processMode(uint32_t mode);

// The same for a mode as processMode shows it: "RO" and "RW" are readable,
// "WO" and "RW" writable.
bool isReadable(const std::string &modeText);
bool isWritable(const std::string &modeText);

// Unit code and decimal exponent as an engineering-unit text: (2, 3) -> "kV".
// Code 0 gives "", an unknown code "???", both without a prefix.
std::string processUnits(uint16_t units, int8_t exp);

#endif  // MORVANE_NAMING_H
