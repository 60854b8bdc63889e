// benchCrates.cpp - benchmark crates, the direct discovery, quiet
// configuration and memory readings.
#include "benchCrates.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include <CAENHVWrapper.h>
#include <asynPortDriver.h>
#include <errlog.h>

#include "drvMorvane.h"
#include "wrapperSerialNumber.h"

namespace bench {
namespace {

constexpr int slotsPerCrate = 16;
constexpr const char *user = "admin";
constexpr const char *password = "admin";
constexpr int systemType = 2;  // SY4527

hvsim::Parameter binary(const std::string &name, double value)
{
    hvsim::Parameter parameter;
    parameter.name = name;
    parameter.type = hvsim::typeBinary;
    parameter.mode = hvsim::modeRW;
    parameter.value = value;
    return parameter;
}

// The default crate's 48-channel board, with two more binary parameters per
// channel to make 17.
hvsim::Board benchBoard()
{
    hvsim::Board board = *hvsim::defaultCrate().slots.at(3);
    board.channels.resize(channelsPerBoard, board.channels.front());
    for (auto &channel : board.channels) {
        channel.push_back(binary("TripInt", 1));
        channel.push_back(binary("TripExt", 2));
    }
    return board;
}

bool servedBoardParameter(unsigned type)
{
    return type <= hvsim::typeBdStatus;
}

bool servedChannelParameter(unsigned type)
{
    return type == hvsim::typeNumeric || type == hvsim::typeOnOff || type == hvsim::typeChStatus ||
           type == hvsim::typeBinary;
}

// One parameter as the discovery found it, kept for the report's reads.
struct Found {
    char name[11] = {};
    std::uint32_t type = 0;
    std::uint32_t mode = 0;
};

// Counts the wrapper calls of one direct discovery.
class Wrapper {
public:
    std::size_t calls = 0;

    void error(int handle)
    {
        ++calls;
        (void)CAENHV_GetError(handle);
    }

    void boardProperty(int h, ushort slot, const char *name, const char *property, void *value)
    {
        ++calls;
        (void)CAENHV_GetBdParamProp(h, slot, name, property, value);
    }

    void channelProperty(int h, ushort slot, ushort ch, const char *name, const char *property,
                         void *value)
    {
        ++calls;
        (void)CAENHV_GetChParamProp(h, slot, ch, name, property, value);
    }
};

// What a numeric or on/off parameter asks for beyond its type and mode.
template <typename Ask> void furtherProperties(std::uint32_t type, Ask ask)
{
    if (type == hvsim::typeNumeric) {
        float limit = 0;
        std::uint16_t unit = 0;
        std::int8_t exp = 0;
        ask("Minval", &limit);
        ask("Maxval", &limit);
        ask("Unit", &unit);
        ask("Exp", &exp);
    } else if (type == hvsim::typeOnOff) {
        char state[30] = {};
        ask("Onstate", state);
        ask("Offstate", state);
    }
}

// The names of a 10-byte field list: at most `limit`, up to the first empty one.
template <typename Each> void eachField(const char *fields, int limit, Each each)
{
    for (int taken = 0; fields != nullptr && taken < limit && fields[0] != '\0'; ++taken) {
        Found found;
        std::memcpy(found.name, fields, 10);
        each(found);
        fields += 10;
    }
}

// The report reads kind by kind, as the model keeps them.
template <typename Read>
void readByKind(const std::vector<Found> &found, const unsigned *kinds, std::size_t numKinds,
                Read read)
{
    for (std::size_t k = 0; k < numKinds; ++k) {
        for (const Found &item : found) {
            if (item.type == kinds[k]) {
                read(item);
            }
        }
    }
}

}  // namespace

hvsim::CrateDescription benchCrate(int boards, const std::string &address)
{
    hvsim::CrateDescription crate;
    crate.systemType = systemType;
    crate.address = address;
    crate.user = user;
    crate.password = password;
    crate.properties = hvsim::defaultCrate().properties;
    crate.live = false;
    const hvsim::Board board = benchBoard();
    crate.slots.assign(slotsPerCrate, std::nullopt);
    for (int slot = 0; slot < boards && slot < slotsPerCrate; ++slot) {
        crate.slots[static_cast<std::size_t>(slot)] = board;
    }
    return crate;
}

std::size_t parameterCount(const hvsim::CrateDescription &crate)
{
    std::size_t count = 0;
    for (const auto &property : crate.properties) {
        count += property.type <= hvsim::propBoolean ? 1 : 0;
    }
    for (const auto &slot : crate.slots) {
        if (!slot) {
            continue;
        }
        for (const auto &parameter : slot->parameters) {
            count += servedBoardParameter(parameter.type) ? 1 : 0;
        }
        for (const auto &channel : slot->channels) {
            for (const auto &parameter : channel) {
                count += servedChannelParameter(parameter.type) ? 1 : 0;
            }
        }
    }
    return count;
}

std::string crateAddress(int n)
{
    return "10.0.1." + std::to_string(n);
}

std::size_t discoverDirectly(const std::string &address)
{
    Wrapper w;
    int h = -1;
    ++w.calls;
    const int login = CAENHV_InitSystem(static_cast<CAENHV_SYSTEM_TYPE_t>(systemType), 0,
                                        const_cast<char *>(address.c_str()), user, password, &h);
    w.error(h);
    if (login != 0) {
        return w.calls;
    }

    ushort numProperties = 0;
    char *properties = nullptr;
    ++w.calls;
    if (CAENHV_GetSysPropList(h, &numProperties, &properties) == 0) {
        w.error(h);
        const char *name = properties;
        for (ushort i = 0; i < numProperties; ++i, name += std::strlen(name) + 1) {
            unsigned mode = 0;
            unsigned type = 0;
            ++w.calls;
            (void)CAENHV_GetSysPropInfo(h, name, &mode, &type);
        }
        std::free(properties);
    } else {
        w.error(h);
    }

    ushort numSlots = 0;
    ushort *channelCounts = nullptr;
    char *models = nullptr;
    char *descriptions = nullptr;
    WrapperSerialNumber *serials = nullptr;
    uchar *firmwareMinor = nullptr;
    uchar *firmwareMajor = nullptr;
    ++w.calls;
    const int map = CAENHV_GetCrateMap(h, &numSlots, &channelCounts, &models, &descriptions,
                                       &serials, &firmwareMinor, &firmwareMajor);
    w.error(h);
    if (map != 0) {
        return w.calls;
    }

    struct ChannelFound {
        ushort channel;
        std::vector<Found> parameters;
    };
    struct BoardFound {
        ushort slot;
        std::vector<Found> parameters;
        std::vector<ChannelFound> channels;
    };
    std::vector<BoardFound> boards;
    const char *model = models;
    for (ushort slot = 0; slot < numSlots; ++slot, model += std::strlen(model) + 1) {
        if (model[0] == '\0') {
            continue;
        }
        BoardFound board{slot, {}, {}};
        char *names = nullptr;
        ++w.calls;
        const int listed = CAENHV_GetBdParamInfo(h, slot, &names);
        w.error(h);
        if (listed == 0) {
            eachField(names, 1 << 30, [&](Found found) {
                w.boardProperty(h, slot, found.name, "Type", &found.type);
                w.boardProperty(h, slot, found.name, "Mode", &found.mode);
                furtherProperties(found.type, [&](const char *property, void *value) {
                    w.boardProperty(h, slot, found.name, property, value);
                });
                board.parameters.push_back(found);
            });
            std::free(names);
        }
        for (ushort ch = 0; ch < channelCounts[slot]; ++ch) {
            ChannelFound channel{ch, {}};
            char *channelNames = nullptr;
            int count = 0;
            ++w.calls;
            const int channelListed = CAENHV_GetChParamInfo(h, slot, ch, &channelNames, &count);
            w.error(h);
            if (channelListed == 0) {
                channel.parameters.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
                eachField(channelNames, count, [&](Found found) {
                    w.channelProperty(h, slot, ch, found.name, "Type", &found.type);
                    w.channelProperty(h, slot, ch, found.name, "Mode", &found.mode);
                    furtherProperties(found.type, [&](const char *property, void *value) {
                        w.channelProperty(h, slot, ch, found.name, property, value);
                    });
                    channel.parameters.push_back(found);
                });
                std::free(channelNames);
            }
            board.channels.push_back(std::move(channel));
        }
        boards.push_back(std::move(board));
    }
    std::free(channelCounts);
    std::free(models);
    std::free(descriptions);
    std::free(serials);
    std::free(firmwareMinor);
    std::free(firmwareMajor);

    // The crate information file shows the values of the status words of
    // the boards and of every channel parameter.
    static const unsigned boardKinds[] = {hvsim::typeNumeric, hvsim::typeOnOff, hvsim::typeChStatus,
                                          hvsim::typeBdStatus};
    static const unsigned channelKinds[] = {hvsim::typeNumeric, hvsim::typeOnOff,
                                            hvsim::typeChStatus, hvsim::typeBinary};
    for (const BoardFound &board : boards) {
        readByKind(board.parameters, boardKinds, 4, [&](const Found &item) {
            if ((item.type == hvsim::typeChStatus || item.type == hvsim::typeBdStatus) &&
                item.mode != hvsim::modeWO) {
                std::uint32_t value = 0;
                ++w.calls;
                (void)CAENHV_GetBdParam(h, 1, &board.slot, item.name, &value);
            }
        });
        for (const ChannelFound &channel : board.channels) {
            readByKind(channel.parameters, channelKinds, 4, [&](const Found &item) {
                if (item.mode != hvsim::modeWO) {
                    std::uint32_t value = 0;  // as wide as every kind's value
                    ++w.calls;
                    (void)CAENHV_GetChParam(h, board.slot, item.name, 1, &channel.channel, &value);
                }
            });
        }
    }
    return w.calls;
}

std::string newPortName(const std::string &stem)
{
    static int counter = 0;
    return stem + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

QuietConsole::QuietConsole()
{
    errlogFlush();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    close(devNull);
}

QuietConsole::~QuietConsole()
{
    // The loader's messages go out on the error log's own thread.
    errlogFlush();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);
}

Morvane *configureQuietly(const std::string &port, const std::string &address, std::string &error)
{
    {
        QuietConsole quiet;
        MorvaneConfig(port.c_str(), systemType, const_cast<char *>(address.c_str()), user,
                      password);
    }
    auto *driver =
        dynamic_cast<Morvane *>(static_cast<asynPortDriver *>(findAsynPortDriver(port.c_str())));
    if (driver == nullptr) {
        error = "port " + port + " was not created";
    } else if (!driver->getConfigurationError().empty()) {
        error = "port " + port + ": " + driver->getConfigurationError();
        driver = nullptr;
    }
    return driver;
}

void removeCrateInfoFile(const std::string &port)
{
    unlink(("/tmp/Morvane_" + port + "_crateInfo.txt").c_str());
}

MemoryUse memoryUse()
{
    malloc_trim(0);
    MemoryUse use;
    std::ifstream statm("/proc/self/statm");
    std::size_t totalPages = 0;
    std::size_t residentPages = 0;
    statm >> totalPages >> residentPages;
    use.residentBytes = residentPages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const struct mallinfo2 heap = mallinfo2();
    use.heapBytes = heap.uordblks + heap.hblkhd;
    return use;
}

}  // namespace bench
