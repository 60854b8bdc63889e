// discoveryCache.cpp - the discovery cache file: its JSON text, the checks
// of what it holds, and its use by one port's configuration.
#include "discoveryCache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "console.h"
#include "fileWriting.h"
#include "wrapperText.h"

using json = nlohmann::ordered_json;

namespace {

const char formatName[] = "Morvane discovery cache";
constexpr int formatVersion = 2;
// Far beyond the largest crate (16 boards of 48 channels make some 100 kB).
constexpr size_t maxCacheFileSize = 64 * 1024 * 1024;
// What the crate's fields can hold: names of 10-byte fields, state texts of
// 30 bytes, slot and channel numbers of 16 bits.
constexpr size_t maxParameterName = paramNameFieldSize - 1;
constexpr size_t maxStateText = 30;
constexpr size_t maxMapText = 256;
constexpr size_t maxPropertyName = 64;
constexpr int64_t maxNumber16 = std::numeric_limits<uint16_t>::max();

// The channels of a board share few distinct descriptions: each is written
// once, and every channel names its own by number.
json parameterJson(const ParameterDescription &d)
{
    json parameter = {{"name", d.name}, {"type", d.type}, {"mode", d.mode}};
    if (d.type == channelNumeric) {
        parameter["minVal"] = d.minVal;
        parameter["maxVal"] = d.maxVal;
        parameter["unit"] = d.unit;
        parameter["exp"] = d.exp;
    } else if (d.type == channelOnOff) {
        parameter["onState"] = d.onState;
        parameter["offState"] = d.offState;
    }
    return parameter;
}

const json &member(const json &object, const char *key)
{
    if (!object.is_object()) {
        throw std::runtime_error("an entry is not an object");
    }
    const auto entry = object.find(key);
    if (entry == object.end()) {
        throw std::runtime_error(std::string("an entry has no \"") + key + "\"");
    }
    return *entry;
}

int64_t integer(const json &object, const char *key, int64_t min, int64_t max)
{
    const json &value = member(object, key);
    if (!value.is_number_integer()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
    }
    // An unsigned integer beyond int64 is out of every range here.
    if (value.is_number_unsigned() &&
        value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        throw std::runtime_error(std::string("\"") + key + "\" is out of range");
    }
    const int64_t number = value.get<int64_t>();
    if (number < min || number > max) {
        throw std::runtime_error(std::string("\"") + key +
                                 "\" is out of range: " + std::to_string(number));
    }
    return number;
}

std::string text(const json &object, const char *key, size_t maxLength, bool mayBeEmpty)
{
    const json &value = member(object, key);
    if (!value.is_string()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    }
    const std::string &s = value.get_ref<const std::string &>();
    if (s.size() > maxLength || (!mayBeEmpty && s.empty())) {
        throw std::runtime_error(std::string("\"") + key + "\" has a length the crate cannot give");
    }
    for (const char c : s) {
        if (static_cast<unsigned char>(c) < 0x20) {
            throw std::runtime_error(std::string("\"") + key + "\" holds a control character");
        }
    }
    return s;
}

float floatNumber(const json &object, const char *key)
{
    const json &value = member(object, key);
    if (!value.is_number()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a number");
    }
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        throw std::runtime_error(std::string("\"") + key + "\" is no 32-bit float");
    }
    return static_cast<float>(number);
}

const json &array(const json &object, const char *key)
{
    const json &value = member(object, key);
    if (!value.is_array()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    }
    return value;
}

ParameterDescription parseParameter(const json &parameter)
{
    constexpr int64_t maxCode = std::numeric_limits<uint32_t>::max();
    ParameterDescription d;
    d.name = text(parameter, "name", maxParameterName, false);
    d.type = static_cast<uint32_t>(integer(parameter, "type", 0, maxCode));
    d.mode = static_cast<uint32_t>(integer(parameter, "mode", 0, maxCode));
    if (d.type == channelNumeric) {
        d.minVal = floatNumber(parameter, "minVal");
        d.maxVal = floatNumber(parameter, "maxVal");
        if (d.minVal > d.maxVal) {
            throw std::runtime_error("\"minVal\" is above \"maxVal\" in parameter '" + d.name +
                                     "'");
        }
        d.unit = static_cast<uint16_t>(integer(parameter, "unit", 0, maxNumber16));
        d.exp = static_cast<int8_t>(integer(parameter, "exp", std::numeric_limits<int8_t>::min(),
                                            std::numeric_limits<int8_t>::max()));
    } else if (d.type == channelOnOff) {
        d.onState = text(parameter, "onState", maxStateText, true);
        d.offState = text(parameter, "offState", maxStateText, true);
    }
    return d;
}

std::vector<ParameterDescription> parseParameters(const json &list)
{
    std::vector<ParameterDescription> parameters;
    std::set<std::string> names;
    for (const json &parameter : list) {
        parameters.push_back(parseParameter(parameter));
        if (!names.insert(parameters.back().name).second) {
            throw std::runtime_error("parameter '" + parameters.back().name + "' is listed twice");
        }
    }
    return parameters;
}

std::vector<SystemPropertyDescription> parseProperties(const json &list)
{
    constexpr int64_t maxCode = std::numeric_limits<uint32_t>::max();
    std::vector<SystemPropertyDescription> properties;
    for (const json &property : list) {
        SystemPropertyDescription d;
        d.name = text(property, "name", maxPropertyName, false);
        d.type = static_cast<uint32_t>(integer(property, "type", 0, maxCode));
        d.mode = static_cast<uint32_t>(integer(property, "mode", 0, maxCode));
        properties.push_back(std::move(d));
    }
    return properties;
}

std::vector<ChannelDescription> parseChannelSets(const json &sets)
{
    std::vector<ChannelDescription> descriptions;
    for (const json &set : sets) {
        if (!set.is_array()) {
            throw std::runtime_error("a channel description is not a list");
        }
        ChannelDescription description;
        std::set<std::string> names;
        for (const json &parameter : set) {
            description.push_back(parseParameter(parameter));
            if (!names.insert(description.back().name).second) {
                throw std::runtime_error("a channel lists parameter '" + description.back().name +
                                         "' twice");
            }
        }
        descriptions.push_back(std::move(description));
    }
    return descriptions;
}

BoardDescription parseBoard(const json &board, const std::vector<ChannelDescription> &sets)
{
    BoardDescription b;
    b.slot = static_cast<size_t>(integer(board, "slot", 0, maxNumber16));
    b.model = text(board, "model", maxMapText, false);
    b.description = text(board, "description", maxMapText, true);
    b.parameters = parseParameters(array(board, "parameters"));
    b.serialNumber = text(board, "serialNumber", maxMapText, true);
    b.firmwareRelease = text(board, "firmwareRelease", maxMapText, true);
    b.numChannels = static_cast<size_t>(integer(board, "numChannels", 0, maxNumber16));
    const json &channels = array(board, "channels");
    if (channels.size() != b.numChannels) {
        throw std::runtime_error("slot " + std::to_string(b.slot) + " lists " +
                                 std::to_string(channels.size()) + " channels, not " +
                                 std::to_string(b.numChannels));
    }
    b.channels.reserve(b.numChannels);
    for (const json &channel : channels) {
        if (!channel.is_number_unsigned() || channel.get<uint64_t>() >= sets.size()) {
            throw std::runtime_error("slot " + std::to_string(b.slot) +
                                     " names a channel description that is not there");
        }
        b.channels.push_back(sets[channel.get<size_t>()]);
    }
    return b;
}

}  // namespace

std::string discoveryCacheText(const std::string &port, const CrateShape &shape)
{
    const std::vector<BoardDescription> &boards = shape.boards;
    std::vector<const ChannelDescription *> sets;
    json boardList = json::array();
    for (const BoardDescription &board : boards) {
        json channels = json::array();
        for (const ChannelDescription &channel : board.channels) {
            size_t number = 0;
            while (number < sets.size() && *sets[number] != channel) {
                ++number;
            }
            if (number == sets.size()) {
                sets.push_back(&channel);
            }
            channels.push_back(number);
        }
        json parameters = json::array();
        for (const ParameterDescription &parameter : board.parameters) {
            parameters.push_back(parameterJson(parameter));
        }
        boardList.push_back({{"slot", board.slot},
                             {"model", board.model},
                             {"description", board.description},
                             {"serialNumber", board.serialNumber},
                             {"firmwareRelease", board.firmwareRelease},
                             {"numChannels", board.numChannels},
                             {"parameters", parameters},
                             {"channels", channels}});
    }
    json setList = json::array();
    for (const ChannelDescription *set : sets) {
        json parameters = json::array();
        for (const ParameterDescription &parameter : *set) {
            parameters.push_back(parameterJson(parameter));
        }
        setList.push_back(parameters);
    }
    json properties = json::array();
    for (const SystemPropertyDescription &p : shape.properties) {
        properties.push_back({{"name", p.name}, {"type", p.type}, {"mode", p.mode}});
    }
    const json file = {{"format", formatName},
                       {"version", formatVersion},
                       {"port", port},
                       {"numSlots", shape.numSlots},
                       {"systemProperties", properties},
                       {"channelDescriptions", setList},
                       {"boards", boardList}};
    return file.dump(1) + "\n";
}

CrateShape parseDiscoveryCache(const std::string &content, const std::string &port)
{
    json file;
    try {
        file = json::parse(content);
    } catch (const json::exception &e) {
        throw std::runtime_error(std::string("it is not JSON: ") + e.what());
    }
    if (!file.is_object() || file.value("format", json()) != formatName) {
        throw std::runtime_error("it is not a discovery cache");
    }
    const json &version = member(file, "version");
    if (version != formatVersion) {
        throw std::runtime_error("its format version is " + version.dump() + ", this IOC reads " +
                                 std::to_string(formatVersion));
    }
    const json &owner = member(file, "port");
    if (owner != port) {
        throw std::runtime_error("it was written for port " + owner.dump());
    }
    CrateShape shape;
    shape.numSlots = static_cast<size_t>(integer(file, "numSlots", 0, maxNumber16));
    shape.properties = parseProperties(array(file, "systemProperties"));
    const std::vector<ChannelDescription> sets =
        parseChannelSets(array(file, "channelDescriptions"));
    std::vector<BoardDescription> &boards = shape.boards;
    std::set<size_t> slots;
    for (const json &board : array(file, "boards")) {
        boards.push_back(parseBoard(board, sets));
        if (!slots.insert(boards.back().slot).second) {
            throw std::runtime_error("slot " + std::to_string(boards.back().slot) +
                                     " is there twice");
        }
        if (boards.back().slot >= shape.numSlots) {
            throw std::runtime_error("slot " + std::to_string(boards.back().slot) +
                                     " is beyond the crate's " + std::to_string(shape.numSlots));
        }
    }
    return shape;
}

DiscoveryCache::DiscoveryCache(const std::string &directory, const std::string &port)
    : directory_(directory), fileName_(port + ".discovery.json"),
      path_(directory + "/" + fileName_), port_(port)
{
    if (port.find('/') != std::string::npos) {
        printConsoleError("Discovery cache not used: the port name holds a '/'");
        return;
    }
    std::string content;
    try {
        content = readRegularFile(path_, maxCacheFileSize, FileOwner::thisUserOrRoot);
    } catch (const std::runtime_error &e) {
        struct stat status {};
        if (lstat(path_.c_str(), &status) != 0 && errno == ENOENT) {
            printConsole("Discovery cache '" + path_ +
                         "': none yet; the crate is discovered in full\n");
        } else {
            printConsoleError("Discovery cache '" + path_ + "' refused: " + e.what() +
                              "; the crate is discovered in full");
        }
        return;
    }
    try {
        shape_ = parseDiscoveryCache(content, port);
    } catch (const std::runtime_error &e) {
        printConsoleError("Discovery cache '" + path_ + "' refused: " + e.what() +
                          "; the crate is discovered in full");
    }
}

DiscoveryOptions DiscoveryCache::options() const
{
    DiscoveryOptions options;
    options.knownBoards = shape_ ? &shape_->boards : nullptr;
    options.keepDescriptions = port_.find('/') == std::string::npos;
    return options;
}

void DiscoveryCache::update(ICrate &crate)
{
    if (port_.find('/') != std::string::npos) {
        return;
    }
    const std::vector<size_t> cached = crate.slotsFromKnown();
    std::string slots;
    for (const size_t slot : cached) {
        slots += (slots.empty() ? "" : ", ") + std::to_string(slot);
    }
    printConsole("Discovery cache '" + path_ + "': " +
                 (cached.empty() ? std::string("no board")
                                 : (cached.size() == 1 ? "slot " : "slots ") + slots) +
                 " from the cache\n");
    const CrateShape shape = crate.takeShape();
    if (shape_ && shape == *shape_) {
        return;
    }
    const std::string problem =
        replaceFile(directory_, fileName_, discoveryCacheText(port_, shape));
    if (!problem.empty()) {
        printConsoleError("Discovery cache '" + path_ + "' not written: " + problem);
    } else {
        printConsole("Discovery cache '" + path_ + "' written\n");
    }
}

const CrateShape *DiscoveryCache::shape() const
{
    return shape_ ? &*shape_ : nullptr;
}

const std::string &DiscoveryCache::path() const
{
    return path_;
}
