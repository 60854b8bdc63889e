// crate.cpp - log-in, discovery of system properties and crate map, and the
// crate's reports.
#include "crate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "console.h"
#include "crateMap.h"
#include "crateSession.h"
#include "wrapperCalls.h"

namespace {

const char reportRule[] = "=========================";
const char crateMapRule[] = "=============================";
const char sectionRule[] = "  ---------------------------";

const BoardDescription *knownBoard(const DiscoveryOptions &options, const BoardDescription &mapped)
{
    if (options.knownBoards == nullptr) {
        return nullptr;
    }
    for (const BoardDescription &known : *options.knownBoards) {
        if (known.sameBoard(mapped)) {
            return &known;
        }
    }
    return nullptr;
}

}  // namespace

Crate ICrate::create(int32_t systemType, const std::string &ipAddr, const std::string &userName,
                     const std::string &password)
{
    return create(systemType, ipAddr, userName, password, DiscoveryOptions());
}

Crate ICrate::create(int32_t systemType, const std::string &ipAddr, const std::string &userName,
                     const std::string &password, const DiscoveryOptions &options)
{
    return std::make_shared<ICrate>(systemType, ipAddr, userName, password, options);
}

ICrate::ICrate(int32_t systemType, const std::string &ipAddr, const std::string &userName,
               const std::string &password, const DiscoveryOptions &options)
    : handle(-1), numSlots(0), started(std::chrono::steady_clock::now())
{
    if (options.keepDescriptions) {
        propertyDescriptions_.emplace();
    }
    handle = InitSystem(systemType, ipAddr, userName, password);
    GetPropList();
    GetCrateMap(options);
}

Crate ICrate::createFromShape(const CrateShape &shape)
{
    return std::make_shared<ICrate>(shape);
}

ICrate::ICrate(const CrateShape &shape)
    : handle(-1), numSlots(shape.numSlots), started(std::chrono::steady_clock::now())
{
    for (const SystemPropertyDescription &d : shape.properties) {
        addSystemProperty(d);
    }
    for (const BoardDescription &b : shape.boards) {
        boards.push_back(std::make_shared<IBoard>(handle, b));
    }
}

int32_t ICrate::InitSystem(int32_t systemType, const std::string &ipAddr,
                           const std::string &userName, const std::string &password) const
{
    const LoginAnswer answer = logIn(CrateLogin{systemType, ipAddr, userName, password});
    const std::string message =
        "CAENHV_InitSystem: " + answer.errorText + " (num. " + std::to_string(answer.result) + ")";
    printMessage("initSystem", message);
    if (answer.result != 0) {
        throw WrapperError(message, answer.result);
    }
    return answer.handle;
}

void ICrate::GetPropList()
{
    std::vector<std::string> names;
    const int result = getSysPropList(handle, names);
    printMessage("GetPropList", wrapperResultText("CAENHV_GetSysPropList: ", handle, result));
    if (result != 0) {
        return;
    }
    for (const std::string &name : names) {
        uint32_t PropMode = 0;
        uint32_t PropType = 0;
        if (getSysPropInfo(handle, name, PropMode, PropType) != 0) {
            continue;
        }
        const SystemPropertyDescription d{name, PropType, PropMode};
        addSystemProperty(d);
        if (propertyDescriptions_) {
            propertyDescriptions_->push_back(d);
        }
    }
}

void ICrate::addSystemProperty(const SystemPropertyDescription &d)
{
    switch (d.type) {
    case propertyString:
        systemPropertyStrings.push_back(ISystemPropertyString::create(handle, d.name, d.mode));
        break;
    case propertyFloat:
        systemPropertyFloats.push_back(ISystemPropertyFloat::create(handle, d.name, d.mode));
        break;
    case propertyUInt16:
        systemPropertyIntegers.push_back(
            ISystemPropertyIntegerTemplate<uint16_t>::create(handle, d.name, d.mode));
        break;
    case propertyUInt32:
        systemPropertyIntegers.push_back(
            ISystemPropertyIntegerTemplate<uint32_t>::create(handle, d.name, d.mode));
        break;
    case propertyInt16:
        systemPropertyIntegers.push_back(
            ISystemPropertyIntegerTemplate<int16_t>::create(handle, d.name, d.mode));
        break;
    case propertyInt32:
        systemPropertyIntegers.push_back(
            ISystemPropertyIntegerTemplate<int32_t>::create(handle, d.name, d.mode));
        break;
    case propertyUInt8:
        systemPropertyIntegers.push_back(
            ISystemPropertyIntegerTemplate<uint8_t>::create(handle, d.name, d.mode));
        break;
    default:
        break;
    }
}

void ICrate::GetCrateMap(const DiscoveryOptions &options)
{
    const CrateMap map = readCrateMap(handle);
    printMessage("GetCrateMap", wrapperResultText("CAENHV_GetCrateMap: ", handle, map.result));
    if (map.result != 0) {
        return;
    }
    numSlots = map.numSlots;
    for (const MappedBoard &mapped : map.boards) {
        const BoardDescription b = mappedBoardDescription(mapped);
        ChannelSource source;
        source.known = knownBoard(options, b);
        source.keepDescription = options.keepDescriptions;
        boards.push_back(IBoard::create(handle, b.slot, b.model, b.description, b.numChannels,
                                        b.serialNumber, b.firmwareRelease, source));
        printBoardDone(*boards.back());
    }
}

template <typename T>
void ICrate::printProperties(std::ostream &stream, const std::string &type, const T &pv) const
{
    stream << "    Number of properties of type " << type << ": " << pv.size() << std::endl;
    for (const auto &property : pv) {
        property->printInfo(stream);
    }
}

void ICrate::printInfo(std::ostream &os) const
{
    printInfo(os, CrateReadings::read(*this));
}

void ICrate::printInfo(std::ostream &os, const CrateReadings &readings) const
{
    os << reportRule << std::endl;
    os << "Crate object information:" << std::endl;
    os << reportRule << std::endl;
    os << "  handle = " << handle << std::endl;
    os << "  Number of slots  : " << numSlots << std::endl;
    os << "  Number of boards : " << boards.size() << std::endl;
    os << "  Properties:" << std::endl;
    os << sectionRule << std::endl;
    printProperties(os, "integer", systemPropertyIntegers);
    printProperties(os, "float", systemPropertyFloats);
    printProperties(os, "string", systemPropertyStrings);
    os << "  Board information: " << std::endl;
    os << sectionRule << std::endl;
    for (const Board &board : boards) {
        board->printInfo(os, readings);
    }
    os << reportRule << std::endl;
    os << std::endl;
}

void ICrate::printCrateMap(std::ostream &os) const
{
    os << crateMapRule << std::endl;
    os << "Crate information:" << std::endl;
    os << crateMapRule << std::endl;
    os << "  Number of slots  : " << numSlots << std::endl;
    os << "  Number of boards : " << boards.size() << std::endl;
    os << "  Board information: " << std::endl;
    os << sectionRule << std::endl;
    for (const Board &board : boards) {
        board->printBoardInfo(os);
    }
    os << sectionRule << std::endl;
    os << crateMapRule << std::endl;
}

void ICrate::printBoardDone(const IBoard &board) const
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", elapsed.count());
    printConsole("Slot " + std::to_string(board.getSlot()) +
                 " done: " + countText(board.getNumChannels(), "channel") + ", " +
                 countText(board.parameterCount(), "parameter") +
                 (board.channelsFromKnown() ? " (from the discovery cache)" : "") + ", " + seconds +
                 " s so far\n");
}

CrateShape ICrate::takeShape()
{
    CrateShape shape;
    shape.numSlots = numSlots;
    if (propertyDescriptions_) {
        shape.properties = std::move(*propertyDescriptions_);
        propertyDescriptions_.reset();
    }
    for (const Board &board : boards) {
        if (std::optional<BoardDescription> description = board->takeDescription()) {
            shape.boards.push_back(std::move(*description));
        }
    }
    return shape;
}

std::vector<size_t> ICrate::slotsFromKnown() const
{
    std::vector<size_t> slots;
    for (const Board &board : boards) {
        if (board->channelsFromKnown()) {
            slots.push_back(board->getSlot());
        }
    }
    return slots;
}

const CrateHandle &ICrate::getHandle() const
{
    return handle;
}

void ICrate::renewHandle(int32_t newHandle) const
{
    handle.renew(newHandle);
}

std::vector<Board> ICrate::getBoards() const
{
    return boards;
}

std::vector<std::shared_ptr<ISystemPropertyInteger>> ICrate::getSystemPropertyIntegers() const
{
    return systemPropertyIntegers;
}

std::vector<SystemPropertyFloat> ICrate::getSystemPropertyFloats() const
{
    return systemPropertyFloats;
}

std::vector<SystemPropertyString> ICrate::getSystemPropertyStrings() const
{
    return systemPropertyStrings;
}
