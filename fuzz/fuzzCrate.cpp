// fuzzCrate.cpp - bytes to a crate that the simulator serves.
#include "fuzzCrate.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace cratefuzz {

const char cratePassword[] = "fuzz-password";

namespace {

constexpr std::size_t nameFieldSize = 10;
// Names that collide once blanks go and letters are upper-cased, that fill
// or overflow a 10-byte field, that mean something to a macro text or to
// printf, and the empty name that ends a parameter list.
const char *const names[] = {
    "V0Set",  "v0set",     "V0 Set",     " V0Set\t",     "VMon", "Pw",       "Status", "C00_V0Set",
    "Name",   "NAME",      "na me",      "a,b",          "x'y",  "q\"z",     "$(P)",   "$(PORT",
    "%s%n%s", "ninechars", "tencharsXY", "twelve chars", "",     "\xff\xfe",
};

std::string name(ByteReader &in)
{
    const std::size_t choice = in.below(std::size(names) + 2);
    if (choice < std::size(names)) {
        return names[choice];
    }
    if (choice == std::size(names)) {
        return std::string(10 + in.below(300), 'n');
    }
    return in.text(16);
}

// A text from the choices, or one of any bytes up to maxLength.
template <std::size_t N>
std::string textOf(ByteReader &in, const std::string (&choices)[N], std::size_t maxLength)
{
    const std::size_t choice = in.below(N + 1);
    return choice < N ? choices[choice] : in.text(maxLength);
}

// On/off state texts: a state buffer holds 30 bytes, so 30 characters or
// more come without a NUL.
const std::string states[] = {"On",
                              "Off",
                              "Enabled",
                              "Disabled",
                              "",
                              std::string(29, 's'),
                              std::string(30, 's'),
                              std::string(45, 's')};
// String property values up to the wrapper's 4096 bytes and beyond.
const std::string values[] = {"", "crate one", std::string(40, 'v'), std::string(4095, 'v'),
                              std::string(5000, 'v')};
const std::string models[] = {"A1536", "A7030", "A1834", std::string(40, 'm')};

unsigned mode(ByteReader &in)
{
    static const unsigned modes[] = {0, 1, 2, 2, 3, 0xFFFFFFFFu};
    return in.pick(modes);
}

hvsim::Property property(ByteReader &in)
{
    hvsim::Property p;
    p.name = name(in);
    p.type = static_cast<unsigned>(in.below(9));  // 7 and 8 are unknown
    p.mode = mode(in);
    p.number = number(in);
    p.text = textOf(in, values, 40);
    return p;
}

hvsim::Parameter parameter(ByteReader &in)
{
    hvsim::Parameter p;
    p.name = name(in);
    p.type = static_cast<unsigned>(in.below(8));  // 5 to 7 are not served
    p.mode = mode(in);
    p.value = number(in);
    p.min = static_cast<float>(number(in));
    p.max = static_cast<float>(number(in));
    p.unit = static_cast<std::uint16_t>(in.below(4) != 0 ? in.below(13) : in.word());
    p.exp = static_cast<std::int8_t>(in.byte());
    p.on = textOf(in, states, 40);
    p.off = textOf(in, states, 40);
    return p;
}

hvsim::Board board(ByteReader &in)
{
    hvsim::Board b;
    b.model = textOf(in, models, 12);
    if (b.model.empty() || b.model[0] == '\0') {
        b.model = "M" + b.model;  // an empty model is an empty slot
    }
    b.description = textOf(in, models, 40);
    b.serial = static_cast<std::uint16_t>(in.byte() << 8 | in.byte());
    b.fwMajor = in.byte();
    b.fwMinor = in.byte();
    for (std::size_t i = in.below(6); i > 0; --i) {
        b.parameters.push_back(parameter(in));
    }
    std::vector<hvsim::Parameter> channelParameters;
    for (std::size_t i = in.below(6); i > 0; --i) {
        channelParameters.push_back(parameter(in));
    }
    b.channels.assign(in.below(4), channelParameters);
    return b;
}

// A name taken from the items the crate has, or any name.
std::string listedName(ByteReader &in, const std::vector<std::string> &known)
{
    return !known.empty() && in.flag() ? known[in.below(known.size())] : name(in);
}

// Parameter names in 10-byte fields: a name of 10 or more characters fills
// its field without a NUL, bytes after a NUL are anything, and a field
// whose first byte is NUL always ends the list.
std::string nameFields(ByteReader &in, const std::vector<std::string> &known, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        std::string field(nameFieldSize, '\0');
        const std::string n = listedName(in, known);
        n.copy(field.data(), nameFieldSize);
        if (in.flag()) {
            for (std::size_t at = n.size() + 1; at < nameFieldSize; ++at) {
                field[at] = static_cast<char>(in.byte());
            }
        }
        bytes += field;
    }
    std::string end(nameFieldSize, '\0');
    for (std::size_t at = 1; at < nameFieldSize; ++at) {
        end[at] = static_cast<char>(in.byte());
    }
    return bytes + end;
}

std::vector<std::string> parameterNames(const std::vector<hvsim::Parameter> &parameters)
{
    std::vector<std::string> result;
    for (const hvsim::Parameter &p : parameters) {
        result.push_back(p.name);
    }
    return result;
}

}  // namespace

double number(ByteReader &in)
{
    static const double numbers[] = {
        0,
        1,
        -1,
        0.5,
        7,
        255,
        256,
        32767,
        -32768,
        65535,
        65536,
        2147483647.0,
        -2147483648.0,
        4294967295.0,
        1e9,
        -1e9,
        3.4e38,
        -3.4e38,
        1e-40,
        INFINITY,
        -INFINITY,
        NAN,
    };
    const std::size_t choice = in.below(std::size(numbers) + 1);
    if (choice < std::size(numbers)) {
        return numbers[choice];
    }
    const std::uint32_t bits = in.word();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void setRawAnswers(ByteReader &in, const hvsim::CrateDescription &crate)
{
    if (in.flag()) {
        // NUL-terminated names back to back, at least as many as the count.
        std::vector<std::string> known;
        for (const hvsim::Property &p : crate.properties) {
            known.push_back(p.name);
        }
        hvsim::RawAnswer answer;
        answer.call = "CAENHV_GetSysPropList";
        const std::size_t texts = in.below(8);
        for (std::size_t i = 0; i < texts; ++i) {
            answer.bytes += listedName(in, known) + '\0';
        }
        answer.count = static_cast<int>(in.below(texts + 1));
        hvsim::setRawAnswer(answer);
    }
    for (std::size_t slot = 0; slot < crate.slots.size(); ++slot) {
        if (!crate.slots[slot] || !in.flag()) {
            continue;
        }
        const hvsim::Board &b = *crate.slots[slot];
        hvsim::RawAnswer boardList;
        boardList.call = "CAENHV_GetBdParamInfo";
        boardList.slot = static_cast<int>(slot);
        boardList.bytes = nameFields(in, parameterNames(b.parameters), in.below(6));
        hvsim::setRawAnswer(boardList);
        if (b.channels.empty()) {
            continue;
        }
        hvsim::RawAnswer channelList;
        channelList.call = "CAENHV_GetChParamInfo";
        channelList.slot = static_cast<int>(slot);
        if (in.flag()) {
            channelList.channel = static_cast<int>(in.below(b.channels.size()));
        }
        const std::size_t fields = in.below(6);
        channelList.bytes = nameFields(in, parameterNames(b.channels.front()), fields);
        // Fewer names than the count, or a count below 1.
        channelList.count = static_cast<int>(in.below(fields + 4)) - 2;
        hvsim::setRawAnswer(channelList);
    }
}

hvsim::Fault fault(ByteReader &in)
{
    static const char *const calls[] = {
        "",
        "CAENHV_InitSystem",
        "CAENHV_GetSysPropList",
        "CAENHV_GetSysPropInfo",
        "CAENHV_GetSysProp",
        "CAENHV_SetSysProp",
        "CAENHV_GetCrateMap",
        "CAENHV_GetBdParamInfo",
        "CAENHV_GetBdParamProp",
        "CAENHV_GetBdParam",
        "CAENHV_SetBdParam",
        "CAENHV_GetChParamInfo",
        "CAENHV_GetChParamProp",
        "CAENHV_GetChParam",
        "CAENHV_SetChParam",
    };
    static const char *const properties[] = {"Type", "Mode", "Minval",  "Maxval",
                                             "Unit", "Exp",  "Onstate", "Offstate"};
    static const int results[] = {0, 1, 3, 5, 6, 12, 17, 19, 28, -1};
    hvsim::Fault f;
    f.call = in.pick(calls);
    f.result = in.pick(results);
    if (f.result == -1) {
        f.result = static_cast<int>(in.word());
    }
    f.error = in.text(40);
    if (in.flag()) {
        f.slot = static_cast<int>(in.below(5));
    }
    if (in.flag()) {
        f.channel = static_cast<int>(in.below(4));
    }
    if (in.flag()) {
        f.parameter = name(in);
    }
    if (in.flag()) {
        f.property = in.flag() ? std::string(in.pick(properties)) : name(in);
    }
    if (in.flag()) {
        f.times = static_cast<int>(1 + in.below(4));
    }
    return f;
}

hvsim::CrateDescription crate(ByteReader &in)
{
    hvsim::CrateDescription c;
    c.systemType = 2;
    c.user = "admin";
    c.password = cratePassword;
    c.live = false;
    for (std::size_t i = in.below(7); i > 0; --i) {
        c.properties.push_back(property(in));
    }
    for (std::size_t i = in.below(5); i > 0; --i) {
        if (in.below(4) == 0) {
            c.slots.push_back(std::nullopt);
        } else {
            c.slots.push_back(board(in));
        }
    }
    for (std::size_t i = in.below(4); i > 0; --i) {
        c.faults.push_back(fault(in));
    }
    return c;
}

}  // namespace cratefuzz
