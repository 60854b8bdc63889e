// common.h - the texts the crate model makes of what the crate reports
// (compact names, access-mode texts, engineering units), the console line
// that every discovery step prints after an enumerating wrapper call, and
// the small helpers every unit of the model uses to call the HV wrapper.
#ifndef MORVANE_COMMON_H
#define MORVANE_COMMON_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

// Prints "function '<f>' : <s>" and a line feed on standard output (printf).
void printMessage(const std::string &f, const std::string &s);

// Console text through the IOC shell's standard output and standard error
// (epicsStdio), so that "cmd > file" in the shell takes it; each flushed.
void printConsole(const std::string &text);
void printConsoleError(const std::string &line);

// The crate-side name without any white space, upper-cased: " ab Xy" -> "ABXY".
std::string processParamName(std::string name);

// Appends a slot or channel number as EPICS names show it: decimal, at
// least two digits wide with leading zeros: 3 -> "03", 12 -> "12", 123 -> "123".
void appendPaddedNumber(std::string &text, size_t number);

// "1 channel", "2 channels": a count with its noun.
std::string countText(size_t count, const std::string &noun);

// 0 "RO", 1 "WO", 2 "RW", anything else "?".
std::string processMode(uint32_t mode);

// Unit code and decimal exponent as an engineering-unit text: (2, 3) -> "kV".
// Code 0 gives "", an unknown code "???", both without a prefix.
std::string processUnits(uint16_t units, int8_t exp);

// A kind's part of a board's or channel's report block: "<indent>Number of
// <kind> parameters: <count>", then each parameter's own line.
template <typename Parameters, typename Readings>
void printParameterBlock(std::ostream &os, const char *indent, const char *kind,
                         const Parameters &parameters, const Readings &readings)
{
    os << indent << "Number of " << kind << " parameters: " << parameters.size() << std::endl;
    for (const auto &parameter : parameters) {
        parameter->printInfo(os, readings);
    }
}

// What the crate information file shows for a value the crate refused to read.
constexpr const char *unreadableValue = "unreadable";

// The value of an item as the crate information file shows it: what read()
// returns, or unreadableValue when the crate refuses the read, which one
// console line reports with the item's place ("slot 0, channel 3, parameter
// 'V0Set'").  A refused read costs the file that value, not the port.
template <typename Read> std::string reportedValue(Read &&read, const std::string &item)
{
    try {
        std::ostringstream text;
        text << read();
        return text.str();
    } catch (const std::runtime_error &e) {
        printConsoleError("Crate information: " + item + " unreadable: " + e.what());
        return unreadableValue;
    }
}

// Helpers for calling the HV wrapper.

// A wrapper call that failed: its text, and the wrapper's result code.
class WrapperError : public std::runtime_error {
public:
    WrapperError(const std::string &text, int result) : std::runtime_error(text), result_(result) {}
    int result() const { return result_; }

private:
    int result_;
};

// A buffer that a wrapper list call allocated; it is released with free.
struct FreeWrapperBuffer {
    void operator()(void *buffer) const;
};
template <typename T> using WrapperBuffer = std::unique_ptr<T, FreeWrapperBuffer>;

// Board and channel parameter names come in fixed fields of this size, each
// holding a NUL-terminated name.
constexpr size_t paramNameFieldSize = 10;

// The name in one field: up to its first NUL, never beyond the field.
std::string paramNameField(const char *field);

// The text after a NUL-terminated one in a list of texts back to back.
const char *nextText(const char *text);

// Older wrapper headers declare read-only text arguments as plain char *;
// these hand a text to such a parameter.  The library does not write to it.
char *wrapperText(const std::string &text);
char *wrapperText(const char *text);

// The wrapper's text for the last result on a handle ("" if it has none).
std::string wrapperErrorText(int32_t handle);

// "<leadIn><wrapper text for handle> (num. <result>)": what a discovery step
// prints about its call.
std::string wrapperResultText(const std::string &leadIn, int32_t handle, int result);

// Throws WrapperError("<function> failed: <wrapper text for handle>", result).
[[noreturn]] void throwWrapperError(const std::string &function, int32_t handle, int result);

#endif  // MORVANE_COMMON_H
