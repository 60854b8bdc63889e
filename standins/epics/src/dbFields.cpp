// dbFields.cpp - conversions between field values and their texts.
#include "dbFields.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace epicsStandin {
namespace {

// Converts record values to and from text through Field, which pairs a type tag with a pointer to
// a variable held elsewhere. The factory functions match each tag with its pointer type, and
// text() and put() switch on the tag to fetch that pointer; std::get would throw if the two
// disagreed. put() parses and checks before it stores, so a refused text leaves the variable as it
// was, and it returns an empty string for success or the reason for refusal. It does not look at
// the access setting, which is left to the caller.
std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A whole integer text (decimal, or hex with 0x) within [low, high]; an
// empty text is 0.
std::optional<long long> parseInteger(const std::string &text, long long low, long long high)
{
    const std::string number = trimmed(text);
    if (number.empty()) {
        return 0;
    }
    errno = 0;
    char *end = nullptr;
    // Base 0 takes the base from the prefix: "0x1F" is 31, and a leading zero means octal, so
    // "010" is 8.
    const long long value = std::strtoll(number.c_str(), &end, 0);
    // errno catches numbers too large for long long, and the end test catches leftovers as in
    // "12abc". A text with no digits is refused too, as end then stays at its first character.
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDouble(const std::string &text)
{
    const std::string number = trimmed(text);
    if (number.empty()) {
        return 0.0;
    }
    char *end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // Only leftover text is refused. A number too large for a double, such as "1e999", is accepted
    // as infinity, as are the "inf" and "nan" that strtod knows.
    if (*end != '\0') {
        return std::nullopt;
    }
    return value;
}

std::string formatDouble(double value)
{
    char buffer[32];
    // Seven significant digits, so the text may not give back the same value: 12345678 becomes
    // "1.234568e+07".
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

const char *typeName(DbfType type)
{
    switch (type) {
    case DbfType::string:
        return "DBF_STRING";
    case DbfType::uchar:
        return "DBF_UCHAR";
    case DbfType::shortInt:
        return "DBF_SHORT";
    case DbfType::longInt:
        return "DBF_LONG";
    case DbfType::ulongInt:
        return "DBF_ULONG";
    case DbfType::doubleFloat:
        return "DBF_DOUBLE";
    case DbfType::enumerated:
        return "DBF_ENUM";
    case DbfType::menu:
        return "DBF_MENU";
    }
    return "DBF_NOACCESS";
}

// The limits come from the field's own type and the parsing is done in long long, which holds them
// all. So 70000 for an epicsInt16 is refused instead of being cut to 16 bits.
template <typename Integer> std::string putInteger(Integer &field, const std::string &text)
{
    const auto value = parseInteger(text, std::numeric_limits<Integer>::min(),
                                    std::numeric_limits<Integer>::max());
    if (!value) {
        return "\"" + text + "\" is not an integer from " +
               std::to_string(std::numeric_limits<Integer>::min()) + " to " +
               std::to_string(std::numeric_limits<Integer>::max());
    }
    field = static_cast<Integer>(*value);
    return "";
}

}  // namespace

// Only the address of the value is kept, so the variable must outlive this Field and its copies.
Field::Field(const char *name, DbfType type, Storage storage)
    : name_(name), type_(type), storage_(storage)
{}

Field Field::string(const char *name, std::string &value, std::size_t maxLength, FieldAccess access)
{
    Field field(name, DbfType::string, &value);
    // A limit for put() alone; a longer text already in the variable is not cut.
    field.maxLength_ = maxLength;
    field.access_ = access;
    return field;
}

Field Field::uchar(const char *name, epicsUInt8 &value)
{
    return Field(name, DbfType::uchar, &value);
}

Field Field::shortInt(const char *name, epicsInt16 &value)
{
    return Field(name, DbfType::shortInt, &value);
}

Field Field::longInt(const char *name, epicsInt32 &value)
{
    return Field(name, DbfType::longInt, &value);
}

Field Field::ulongInt(const char *name, epicsUInt32 &value)
{
    return Field(name, DbfType::ulongInt, &value);
}

Field Field::doubleFloat(const char *name, double &value)
{
    return Field(name, DbfType::doubleFloat, &value);
}

Field Field::menu(const char *name, epicsUInt16 &value, const Menu &menu, FieldAccess access)
{
    Field field(name, DbfType::menu, &value);
    field.menu_ = &menu;
    field.access_ = access;
    return field;
}

// The state names are kept by address like the value, so put() compares with the names as they are
// at that moment, even if they changed after the Field was made.
Field Field::twoState(const char *name, epicsUInt16 &value, const std::string &zeroName,
                      const std::string &oneName)
{
    Field field(name, DbfType::enumerated, &value);
    field.zeroName_ = &zeroName;
    field.oneName_ = &oneName;
    return field;
}

// Returns the Field itself so that calls can be chained onto a factory function. The reference
// then leads to a temporary, so the result must be copied within the same expression.
Field &Field::processPassive()
{
    processPassive_ = true;
    return *this;
}

Field &Field::basic()
{
    basic_ = true;
    return *this;
}

std::string Field::text() const
{
    switch (type_) {
    case DbfType::string:
        return *std::get<std::string *>(storage_);
    case DbfType::uchar:
        return std::to_string(*std::get<epicsUInt8 *>(storage_));
    case DbfType::shortInt:
        return std::to_string(*std::get<epicsInt16 *>(storage_));
    case DbfType::longInt:
        return std::to_string(*std::get<epicsInt32 *>(storage_));
    case DbfType::ulongInt:
        return std::to_string(*std::get<epicsUInt32 *>(storage_));
    case DbfType::doubleFloat:
        return formatDouble(*std::get<double *>(storage_));
    case DbfType::enumerated:
        // Gives the number and not the state name, though put() takes either.
        return std::to_string(*std::get<epicsUInt16 *>(storage_));
    case DbfType::menu: {
        const epicsUInt16 index = *std::get<epicsUInt16 *>(storage_);
        // The stored index may lie outside the menu; with three choices a value of 5 shows as "5"
        // instead of reading past the list.
        return index < menu_->choices.size() ? menu_->choices[index] : std::to_string(index);
    }
    }
    return "";
}

std::string Field::dbgfText() const
{
    const bool quoted = type_ == DbfType::string || type_ == DbfType::menu;
    const std::string value = quoted ? "\"" + text() + "\"" : text();
    char label[32];
    // Pads the type name and its colon to 20 characters so that values line up: "DBF_LONG:" gets
    // 11 spaces.
    std::snprintf(label, sizeof label, "%-20s", (std::string(typeName(type_)) + ":").c_str());
    return label + value;
}

std::string Field::put(const std::string &text)
{
    switch (type_) {
    // A text that is too long is cut and still counts as success: with a limit of 4, "abcdef" is
    // stored as "abcd". Unlike the other types, blanks at the ends are kept.
    case DbfType::string:
        *std::get<std::string *>(storage_) = text.substr(0, maxLength_);
        return "";
    case DbfType::uchar:
        return putInteger(*std::get<epicsUInt8 *>(storage_), text);
    case DbfType::shortInt:
        return putInteger(*std::get<epicsInt16 *>(storage_), text);
    case DbfType::longInt:
        return putInteger(*std::get<epicsInt32 *>(storage_), text);
    case DbfType::ulongInt:
        return putInteger(*std::get<epicsUInt32 *>(storage_), text);
    case DbfType::doubleFloat: {
        const auto value = parseDouble(text);
        if (!value) {
            return "\"" + text + "\" is not a number";
        }
        *std::get<double *>(storage_) = *value;
        return "";
    }
    case DbfType::enumerated: {
        epicsUInt16 &state = *std::get<epicsUInt16 *>(storage_);
        const std::string choice = trimmed(text);
        // Digits are tried before the names, so "1" sets state 1 even if the name of state 0 is
        // "1".
        if (choice == "0" || choice == "1") {
            state = choice == "1" ? 1 : 0;
        } else if (choice == *zeroName_ || choice == *oneName_) {
            // When both states have the same name, that name selects state 1.
            state = choice == *oneName_ ? 1 : 0;
        } else {
            return "\"" + text + "\" is not 0, 1, \"" + *zeroName_ + "\" or \"" + *oneName_ + "\"";
        }
        return "";
    }
    case DbfType::menu: {
        const std::string choice = trimmed(text);
        // Choice texts are tried before numbers, so a choice that is itself written in digits is
        // found by its text and not taken as an index.
        if (const auto index = menuIndex(*menu_, choice)) {
            *std::get<epicsUInt16 *>(storage_) = *index;
            return "";
        }
        const auto number =
            parseInteger(choice, 0, static_cast<long long>(menu_->choices.size()) - 1);
        // parseInteger reads an empty text as 0, which would silently select the first choice, so
        // an empty text is refused here. With three choices the numbers 0 to 2 are accepted.
        if (!number || choice.empty()) {
            return "\"" + text + "\" is not a choice of " + menu_->name;
        }
        *std::get<epicsUInt16 *>(storage_) = static_cast<epicsUInt16>(*number);
        return "";
    }
    }
    return "field type not handled";
}

}  // namespace epicsStandin
