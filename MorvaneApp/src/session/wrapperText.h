// wrapperText.h - what the session's units share to hand texts and buffers
// to the wrapper and take its answers apart.
#ifndef MORVANE_WRAPPER_TEXT_H
#define MORVANE_WRAPPER_TEXT_H

#include <cstddef>
#include <memory>
#include <string>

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

#endif  // MORVANE_WRAPPER_TEXT_H
