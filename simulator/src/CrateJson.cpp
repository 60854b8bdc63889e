// The crate description format (see simulator/README.md), read with
// nlohmann-json.  Every error names the place in the description:
//   slots[3].channelParameters[2].type: unknown parameter type "numerc" ...
#include "CrateJson.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Clock.h"
#include "SerialNumbers.h"

namespace hvsim {
namespace {

using nlohmann::json;

const std::vector<std::string> parameterTypeNames = {
    "numeric", "onoff", "chstatus", "bdstatus", "binary", "string", "enum"};
const std::vector<std::string> propertyTypeNames = {
    "string", "real", "uint16", "uint32", "int16", "int32", "boolean"};
const std::vector<std::string> modeNames = {"RO", "WO", "RW"};
const std::set<std::string> wrapperCalls = {
    "CAENHV_InitSystem",     "CAENHV_DeinitSystem",   "CAENHV_GetSysPropList",
    "CAENHV_GetSysPropInfo", "CAENHV_GetSysProp",     "CAENHV_SetSysProp",
    "CAENHV_GetCrateMap",    "CAENHV_GetBdParamInfo", "CAENHV_GetBdParamProp",
    "CAENHV_GetBdParam",     "CAENHV_SetBdParam",     "CAENHV_GetChParamInfo",
    "CAENHV_GetChParamProp", "CAENHV_GetChParam",     "CAENHV_SetChParam",
    "CAENHV_SubscribeSystemParams", "CAENHV_SubscribeBoardParams",
    "CAENHV_SubscribeChannelParams", "CAENHV_UnSubscribeSystemParams",
    "CAENHV_UnSubscribeBoardParams", "CAENHV_UnSubscribeChannelParams"};

// Kept in 64 signed bits so that integerIn can take signed and unsigned 32-bit ranges through the
// same pair of arguments.
constexpr std::int64_t uint16Max = std::numeric_limits<std::uint16_t>::max();
constexpr std::int64_t uint32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// Does not return, so callers may go on to use a pointer or value they have just tested, as
// required() does. An empty place stands for the top level of the description.
[[noreturn]] void fail(const std::string &where, const std::string &what)
{
    throw std::runtime_error((where.empty() ? std::string("top level") : where) + ": " + what);
}

// Gives slots[3].load for a key inside a slot, and plain load at the top level, without a leading
// dot.
std::string member(const std::string &where, const std::string &key)
{
    return where.empty() ? key : where + "." + key;
}

std::string element(const std::string &where, std::size_t index)
{
    return where + "[" + std::to_string(index) + "]";
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const auto &name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Numbers, booleans and null are shown by value, the rest by kind, so a long list or text does not
// fill the message: 7 gives "7", 2.5 gives "the number 2.5", a list gives "an array". Floats are
// tested first because is_number() is true for them too.
std::string kindOf(const json &value)
{
    if (value.is_number_float()) {
        return "the number " + value.dump();
    }
    if (value.is_number() || value.is_boolean() || value.is_null()) {
        return value.dump();
    }
    return std::string(value.is_array() || value.is_object() ? "an " : "a ") + value.type_name();
}

void expectObject(const json &value, const std::string &where)
{
    if (!value.is_object()) {
        fail(where, "expected an object, found " + kindOf(value));
    }
}

void expectArray(const json &value, const std::string &where)
{
    if (!value.is_array()) {
        fail(where, "expected a list, found " + kindOf(value));
    }
}

// Refusing unknown keys catches a misspelt optional key, which would otherwise leave its default
// in place without a word. The callers make sure first that the value is an object.
void checkKeys(const json &object, const std::string &where,
               const std::vector<std::string> &allowed)
{
    for (const auto &item : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
            fail(where, "unknown key \"" + item.key() + "\" (expected " + joined(allowed) + ")");
        }
    }
}

// Null means the key is absent. A key whose value is JSON null is found, and the type check that
// follows refuses it. The pointer leads into the object and lives no longer than it.
const json *find(const json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::int64_t integerIn(const json &value, const std::string &where, std::int64_t low,
                       std::int64_t high)
{
    // True for signed and unsigned integers, but not for 3.0, which the parser holds as a float.
    if (!value.is_number_integer()) {
        fail(where, "expected an integer, found " + kindOf(value));
    }
    // Compared unsigned before the conversion, because a number beyond the signed 64-bit range
    // would wrap: 18446744073709551615 would turn into -1 and pass a range that begins below zero.
    // The cast of high needs it not to be negative, which holds for the callers here.
    const bool tooBig = value.is_number_unsigned() &&
                        value.get<std::uint64_t>() > static_cast<std::uint64_t>(high);
    const std::int64_t number = tooBig ? high : value.get<std::int64_t>();
    if (tooBig || number < low || number > high) {
        fail(where, value.dump() + " is out of range (" + std::to_string(low) + " to " +
                        std::to_string(high) + ")");
    }
    return number;
}

// Integers are taken as well, so a limit may be written 100 or 100.0.
double number(const json &value, const std::string &where)
{
    if (!value.is_number()) {
        fail(where, "expected a number, found " + kindOf(value));
    }
    return value.get<double>();
}

std::string text(const json &value, const std::string &where)
{
    if (!value.is_string()) {
        fail(where, "expected a text, found " + kindOf(value));
    }
    return value.get<std::string>();
}

std::string name(const json &value, const std::string &where)
{
    std::string result = text(value, where);
    if (result.empty()) {
        fail(where, "must not be empty");
    }
    return result;
}

// A type or mode: its code as a number, or its name.
unsigned code(const json &value, const std::string &where, const std::string &what,
              const std::vector<std::string> &names)
{
    // A name gives its index in the list. A number is taken as it stands, even one that has no
    // name, so a description can hold codes beyond the known ones.
    if (value.is_string()) {
        const auto found = std::find(names.begin(), names.end(), value.get<std::string>());
        if (found == names.end()) {
            fail(where, "unknown " + what + " " + value.dump() + " (expected a number or one of " +
                            joined(names) + ")");
        }
        return static_cast<unsigned>(std::distance(names.begin(), found));
    }
    return static_cast<unsigned>(integerIn(value, where, 0, uint32Max));
}

// The error names the object that lacks the key. The reference returned leads into that object.
const json &required(const json &object, const char *key, const std::string &where)
{
    const json *value = find(object, key);
    if (value == nullptr) {
        fail(where, std::string("missing key \"") + key + "\"");
    }
    return *value;
}

// A parameter's own noise amplitude, a fraction of its range: only a
// read-only numeric parameter with a range has noise on its readings.
double noiseAmplitude(const json &value, const Parameter &parameter, const std::string &where)
{
    const double amplitude = number(value, where);
    if (!(amplitude >= 0 && amplitude <= 1)) {
        fail(where, value.dump() + " is out of range (0 to 1, a fraction of the range)");
    }
    if (parameter.mode != modeRO) {
        fail(where, "only read-only parameters have it (setpoints do not fluctuate)");
    }
    if (amplitude > 0 && !(parameter.max > parameter.min)) {
        fail(where, "the parameter needs a range (max above min) for noise");
    }
    return amplitude;
}

Parameter parseParameter(const json &object, const std::string &where)
{
    expectObject(object, where);
    checkKeys(object, where,
              {"name", "type", "mode", "value", "min", "max", "unit", "exp", "on", "off",
               "noise"});
    Parameter parameter;
    parameter.name = name(required(object, "name", where), member(where, "name"));
    parameter.type = code(required(object, "type", where), member(where, "type"),
                          "parameter type", parameterTypeNames);
    if (const json *mode = find(object, "mode")) {
        parameter.mode = code(*mode, member(where, "mode"), "mode", modeNames);
    }
    for (const char *key : {"min", "max", "unit", "exp", "noise"}) {
        if (parameter.type != typeNumeric && find(object, key) != nullptr) {
            fail(member(where, key), "only numeric parameters have it");
        }
    }
    for (const char *key : {"on", "off"}) {
        if (parameter.type != typeOnOff && find(object, key) != nullptr) {
            fail(member(where, key), "only on/off parameters have it");
        }
    }
    if (const json *value = find(object, "value")) {
        const std::string at = member(where, "value");
        if (parameter.type == typeNumeric) {
            parameter.value = number(*value, at);
        } else if (parameter.type == typeBinary) {
            parameter.value = static_cast<double>(integerIn(*value, at, int32Min, int32Max));
        } else {
            parameter.value = static_cast<double>(integerIn(*value, at, 0, uint32Max));
        }
    }
    if (const json *min = find(object, "min")) {
        parameter.min = static_cast<float>(number(*min, member(where, "min")));
    }
    if (const json *max = find(object, "max")) {
        parameter.max = static_cast<float>(number(*max, member(where, "max")));
    }
    if (const json *unit = find(object, "unit")) {
        parameter.unit =
            static_cast<std::uint16_t>(integerIn(*unit, member(where, "unit"), 0, uint16Max));
    }
    if (const json *exp = find(object, "exp")) {
        parameter.exp = static_cast<std::int8_t>(integerIn(*exp, member(where, "exp"), -128, 127));
    }
    if (const json *on = find(object, "on")) {
        parameter.on = text(*on, member(where, "on"));
    }
    if (const json *off = find(object, "off")) {
        parameter.off = text(*off, member(where, "off"));
    }
    if (const json *noise = find(object, "noise")) {
        parameter.noise = noiseAmplitude(*noise, parameter, member(where, "noise"));
    }
    return parameter;
}

// Keeps the order of the list, which is also the order nameFields uses for the names. An empty
// list is fine.
std::vector<Parameter> parseParameters(const json &list, const std::string &where)
{
    expectArray(list, where);
    std::vector<Parameter> parameters;
    for (std::size_t i = 0; i < list.size(); ++i) {
        parameters.push_back(parseParameter(list[i], element(where, i)));
    }
    return parameters;
}

// Needs property.type to be set already: it chooses between text and number and sets the range.
// Only the member that goes with the type is changed.
void parsePropertyValue(Property &property, const json &value, const std::string &where)
{
    switch (property.type) {
    case propString:
        property.text = text(value, where);
        // size() counts bytes, so a character that takes two bytes in UTF-8 counts twice. Exactly
        // 4095 is still accepted.
        if (property.text.size() > 4095) {
            fail(where, "longer than 4095 characters");
        }
        return;
    case propReal:
        property.number = number(value, where);
        return;
    case propUInt16:
        property.number = static_cast<double>(integerIn(value, where, 0, uint16Max));
        return;
    case propInt16:
        property.number = static_cast<double>(integerIn(value, where, -32768, 32767));
        return;
    case propInt32:
        property.number = static_cast<double>(integerIn(value, where, int32Min, int32Max));
        return;
    case propBoolean:
        // Taken as an integer from 0 to 255; JSON true and false are not integers and are refused.
        property.number = static_cast<double>(integerIn(value, where, 0, 255));
        return;
    default:  // uint32 and codes the wrapper does not know: 32 bits
        property.number = static_cast<double>(integerIn(value, where, 0, uint32Max));
        return;
    }
}

Property parseProperty(const json &object, const std::string &where)
{
    expectObject(object, where);
    checkKeys(object, where, {"name", "type", "mode", "value"});
    Property property;
    property.name = name(required(object, "name", where), member(where, "name"));
    // Read before the value, whose range depends on it.
    property.type = code(required(object, "type", where), member(where, "type"),
                         "property type", propertyTypeNames);
    if (const json *mode = find(object, "mode")) {
        property.mode = code(*mode, member(where, "mode"), "mode", modeNames);
    }
    if (const json *value = find(object, "value")) {
        parsePropertyValue(property, *value, member(where, "value"));
    }
    return property;
}

// Channels come in two forms. A number gives that many channels, each with its own copy of
// channelParameters: 4 with a list of two parameters makes four channels of two. A list gives each
// channel its own parameters and rules out channelParameters.
void parseChannels(Board &board, const json &object, const std::string &where)
{
    const json *channels = find(object, "channels");
    const json *shared = find(object, "channelParameters");
    // A fraction such as 2.5 also goes this way, so that integerIn reports it as not an integer.
    // Without "channels" the count is 0, yet channelParameters is still parsed and its mistakes
    // are reported.
    if (channels == nullptr || channels->is_number()) {
        const std::int64_t count =
            channels == nullptr ? 0 : integerIn(*channels, member(where, "channels"), 0, uint16Max);
        const std::vector<Parameter> parameters =
            shared == nullptr ? std::vector<Parameter>{}
                              : parseParameters(*shared, member(where, "channelParameters"));
        board.channels.assign(static_cast<std::size_t>(count), parameters);
        return;
    }
    const std::string at = member(where, "channels");
    expectArray(*channels, at);
    if (shared != nullptr) {
        fail(member(where, "channelParameters"),
             "not allowed when \"channels\" lists each channel's parameters");
    }
    // Checked before the loop, so an oversized list is refused without parsing its channels. The
    // number form has the same limit.
    if (channels->size() > static_cast<std::size_t>(uint16Max)) {
        fail(at, "more than 65535 channels");
    }
    for (std::size_t i = 0; i < channels->size(); ++i) {
        board.channels.push_back(parseParameters((*channels)[i], element(at, i)));
    }
}

// A board's serial number: 16-bit or 32-bit as the wrapper's release the
// simulator was built as has them (SerialNumbers.h).
std::uint32_t serialNumber(const json &value, const std::string &where)
{
    if (value.is_number_unsigned() && !detail::servableSerial(value.get<std::uint64_t>())) {
        fail(where, detail::serialOutOfRange(value.get<std::uint64_t>()));
    }
    return static_cast<std::uint32_t>(integerIn(value, where, 0, detail::largestSerialNumber));
}

// Zero and negative loads are refused; a very small one such as 0.001 passes.
double ohms(const json &value, const std::string &where)
{
    const double load = number(value, where);
    if (!(load > 0)) {
        fail(where, value.dump() + " is not a load (more than 0 ohms)");
    }
    return load;
}

// One load for every channel, or a list with one per channel.
void parseLoads(Board &board, const json &load, const std::string &where)
{
    if (!load.is_array()) {
        board.loads.assign(board.channels.size(), ohms(load, where));
        return;
    }
    // Lists must match exactly: three loads for four channels are an error, not a default for the
    // fourth.
    if (load.size() != board.channels.size()) {
        fail(where, "one load per channel: " + std::to_string(board.channels.size()) +
                        " channels but " + std::to_string(load.size()) + " in the list");
    }
    for (std::size_t i = 0; i < load.size(); ++i) {
        board.loads.push_back(ohms(load[i], element(where, i)));
    }
}

Board parseBoard(const json &object, const std::string &where)
{
    expectObject(object, where);
    checkKeys(object, where,
              {"model", "description", "serial", "firmware", "parameters", "channels",
               "channelParameters", "load"});
    Board board;
    board.model = text(required(object, "model", where), member(where, "model"));
    if (board.model.empty()) {
        fail(member(where, "model"), "must not be empty (an empty slot is null)");
    }
    if (const json *description = find(object, "description")) {
        board.description = text(*description, member(where, "description"));
    }
    if (const json *serial = find(object, "serial")) {
        board.serial = serialNumber(*serial, member(where, "serial"));
    }
    if (const json *firmware = find(object, "firmware")) {
        const std::string at = member(where, "firmware");
        if (!firmware->is_array() || firmware->size() != 2) {
            fail(at, "expected [major, minor], found " + kindOf(*firmware));
        }
        board.fwMajor = static_cast<std::uint8_t>(integerIn((*firmware)[0], element(at, 0), 0, 255));
        board.fwMinor = static_cast<std::uint8_t>(integerIn((*firmware)[1], element(at, 1), 0, 255));
    }
    if (const json *parameters = find(object, "parameters")) {
        board.parameters = parseParameters(*parameters, member(where, "parameters"));
    }
    parseChannels(board, object, where);
    if (const json *load = find(object, "load")) {
        parseLoads(board, *load, member(where, "load"));
    }
    return board;
}

// Conditions left out stay unset and match whatever a call holds (see matches). A fault with slot
// 2 and times 3 is used up after answering three calls that name slot 2.
Fault parseFault(const json &object, const std::string &where)
{
    expectObject(object, where);
    checkKeys(object, where,
              {"call", "result", "error", "slot", "channel", "parameter", "property", "times"});
    Fault fault;
    if (const json *call = find(object, "call")) {
        fault.call = text(*call, member(where, "call"));
        if (wrapperCalls.count(fault.call) == 0) {
            fail(member(where, "call"), "unknown wrapper function \"" + fault.call + "\"");
        }
    }
    if (const json *result = find(object, "result")) {
        fault.result = static_cast<int>(integerIn(*result, member(where, "result"), int32Min, int32Max));
    }
    if (const json *error = find(object, "error")) {
        fault.error = text(*error, member(where, "error"));
    }
    if (const json *slot = find(object, "slot")) {
        fault.slot = static_cast<int>(integerIn(*slot, member(where, "slot"), 0, uint16Max));
    }
    if (const json *channel = find(object, "channel")) {
        fault.channel = static_cast<int>(integerIn(*channel, member(where, "channel"), 0, uint16Max));
    }
    if (const json *parameter = find(object, "parameter")) {
        fault.parameter = text(*parameter, member(where, "parameter"));
    }
    if (const json *property = find(object, "property")) {
        fault.property = text(*property, member(where, "property"));
    }
    // 0 is accepted and gives a fault that is used up from the start. Without the key the fault
    // has no count set here.
    if (const json *times = find(object, "times")) {
        fault.times = static_cast<int>(integerIn(*times, member(where, "times"), 0, int32Max));
    }
    return fault;
}

// A number of seconds on the simulator's clock.
double seconds(const json &value, const std::string &where)
{
    // The limit also keeps Clock::span within 64 bits: 1e9 seconds are 1e18 nanoseconds, and the
    // type holds about 9.2e18.
    const double span = number(value, where);
    if (!detail::Clock::isSpan(span)) {
        fail(where, value.dump() + " is out of range (0 to 1e9 seconds)");
    }
    return span;
}

EventFault parseEventFault(const json &object, const std::string &where)
{
    expectObject(object, where);
    checkKeys(object, where, {"kind", "times", "text"});
    EventFault fault;
    const std::string at = member(where, "kind");
    const std::string kind = text(required(object, "kind", where), at);
    const std::optional<EventFaultKind> known = eventFaultKind(kind);
    if (!known) {
        fail(at, "unknown event fault \"" + kind +
                     "\" (expected drop, unknownItem, badIndex, malformed, trMode, alarm, "
                     "badFrame)");
    }
    fault.kind = *known;
    if (const json *times = find(object, "times")) {
        fault.times = static_cast<int>(integerIn(*times, member(where, "times"), 0, int32Max));
    }
    if (const json *alarm = find(object, "text")) {
        fault.text = text(*alarm, member(where, "text"));
    }
    return fault;
}

ScheduledReboot parseReboot(const json &object, const std::string &where)
{
    expectObject(object, where);
    checkKeys(object, where, {"at", "seconds"});
    ScheduledReboot reboot;
    // Both keys are required, and 0 is valid for either.
    reboot.at = seconds(required(object, "at", where), member(where, "at"));
    reboot.seconds = seconds(required(object, "seconds", where), member(where, "seconds"));
    return reboot;
}

CrateDescription parseCrateObject(const json &object, const std::string &where,
                                  bool addressRequired)
{
    expectObject(object, where);
    checkKeys(object, where,
              {"address", "systemType", "user", "password", "properties", "slots", "faults",
               "live", "reboot", "eventFaults"});
    CrateDescription crate;
    if (const json *address = find(object, "address")) {
        crate.address = name(*address, member(where, "address"));
    } else if (addressRequired) {
        fail(where, "missing key \"address\" (every crate of a list needs one)");
    }
    if (const json *type = find(object, "systemType")) {
        crate.systemType = static_cast<int>(integerIn(*type, member(where, "systemType"), 0, 3));
    }
    if (const json *user = find(object, "user")) {
        crate.user = text(*user, member(where, "user"));
    }
    if (const json *password = find(object, "password")) {
        crate.password = text(*password, member(where, "password"));
    }
    if (const json *properties = find(object, "properties")) {
        const std::string at = member(where, "properties");
        expectArray(*properties, at);
        for (std::size_t i = 0; i < properties->size(); ++i) {
            crate.properties.push_back(parseProperty((*properties)[i], element(at, i)));
        }
    }
    if (const json *slots = find(object, "slots")) {
        const std::string at = member(where, "slots");
        expectArray(*slots, at);
        if (slots->size() > static_cast<std::size_t>(uint16Max)) {
            fail(at, "more than 65535 slots");
        }
        for (std::size_t i = 0; i < slots->size(); ++i) {
            const json &slot = (*slots)[i];
            crate.slots.push_back(slot.is_null() ? std::nullopt
                                                 : std::optional<Board>(parseBoard(slot, element(at, i))));
        }
    }
    if (const json *faults = find(object, "faults")) {
        const std::string at = member(where, "faults");
        expectArray(*faults, at);
        for (std::size_t i = 0; i < faults->size(); ++i) {
            crate.faults.push_back(parseFault((*faults)[i], element(at, i)));
        }
    }
    if (const json *live = find(object, "live")) {
        if (!live->is_boolean()) {
            fail(member(where, "live"), "expected true or false, found " + kindOf(*live));
        }
        crate.live = live->get<bool>();
    }
    if (const json *reboot = find(object, "reboot")) {
        crate.reboot = parseReboot(*reboot, member(where, "reboot"));
    }
    if (const json *faults = find(object, "eventFaults")) {
        const std::string at = member(where, "eventFaults");
        expectArray(*faults, at);
        for (std::size_t i = 0; i < faults->size(); ++i) {
            crate.eventFaults.push_back(parseEventFault((*faults)[i], element(at, i)));
        }
    }
    return crate;
}

json parseJson(const std::string &text)
{
    try {
        // The arguments after the text are no callback, exceptions on, and comments skipped.
        return json::parse(text, nullptr, true, true);  // comments allowed
    } catch (const json::parse_error &error) {
        // Turned into std::runtime_error because the library's exceptions do not derive from it,
        // and readCrateFile would not catch them to add the file name.
        throw std::runtime_error(std::string("invalid JSON: ") + error.what());
    }
}

// A document that is not an object counts as a single crate here, and parseCrateObject then
// reports its kind.
bool holdsCrateList(const json &document)
{
    return document.is_object() && document.contains("crates");
}

}  // namespace

CrateDescription parseCrate(const std::string &text)
{
    const json document = parseJson(text);
    // Tested separately because checkKeys would otherwise report "crates" as just an unknown key.
    if (holdsCrateList(document)) {
        fail("", "holds a list of crates (\"crates\") where one crate is expected");
    }
    return parseCrateObject(document, "", false);
}

std::vector<CrateDescription> parseCrates(const std::string &text)
{
    const json document = parseJson(text);
    if (!holdsCrateList(document)) {
        // A single crate gives a list of one, and its address stays optional.
        return {parseCrateObject(document, "", false)};
    }
    // Keys of a single crate beside "crates" are refused, so settings cannot be meant for the
    // whole list.
    checkKeys(document, "", {"crates"});
    const json &list = document.at("crates");
    expectArray(list, "crates");
    if (list.empty()) {
        fail("crates", "the list is empty");
    }
    std::vector<CrateDescription> crates;
    std::set<std::string> addresses;
    for (std::size_t i = 0; i < list.size(); ++i) {
        crates.push_back(parseCrateObject(list[i], element("crates", i), true));
        // insert() reports false in second when the address is already there. The error then names
        // the later of the two crates.
        if (!addresses.insert(crates.back().address).second) {
            fail(member(element("crates", i), "address"),
                 "\"" + crates.back().address + "\" is also the address of an earlier crate");
        }
    }
    return crates;
}

namespace detail {

std::vector<CrateDescription> readCrateFile(const std::string &path)
{
    // Binary mode hands the bytes to the parser without translating line ends.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open crate file '" + path + "': " + std::strerror(errno));
    }
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
        return parseCrates(text);
    } catch (const std::runtime_error &error) {
        // Puts the file name before the place, as in: crate file 'a.json': slots[0].model: must
        // not be empty (an empty slot is null).
        throw std::runtime_error("crate file '" + path + "': " + error.what());
    }
}

}  // namespace detail
}  // namespace hvsim
