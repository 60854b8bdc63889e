// The crate served when HVSIM_CRATE names no file: an SY4527 with three boards.
#include "DefaultCrate.h"

#include <cmath>

namespace hvsim {
namespace {

using namespace build;

enum Unit : std::uint16_t {
    none = 0,
    ampere = 1,
    volt = 2,
    celsius = 4,
    voltPerSecond = 7,
    second = 8
};

// Channel status bits used below.
constexpr unsigned statusOn = 0x1, statusTripped = 0x200;

struct BoardKind {
    const char *model, *description;
    std::uint16_t serial;
    std::uint8_t fwMajor, fwMinor;
    int channels;
    float maxVolts, maxMicroamps;
    double hvMax, temperature;
};

// The load on a channel's output: 20 to 55 MOhm, which draws well under
// I0Set at V0Set; slot 1 channel 2 has a bad cable of 1 MOhm, which goes into
// over-current on its way up and trips.
double loadOhms(int slot, int ch)
{
    if (slot == 1 && ch == 2) {
        return 1e6;
    }
    return (20 + 5 * (ch % 8)) * 1e6;
}

// Starting values differ from channel to channel: every third channel is
// off, one has tripped.  The channels that are on stand at V0Set, so that
// nothing moves until a setting changes.
std::vector<Parameter> channelParameters(const BoardKind &kind, int slot, int ch)
{
    const float vmax = kind.maxVolts, imax = kind.maxMicroamps;
    const double v0 = 500 + 25 * ch + 150 * slot;
    const double i0 = std::round(imax * (0.5 + 0.01 * (ch % 10)));
    const bool tripped = slot == 1 && ch == 5;
    const bool on = ch % 3 != 2 && !tripped;
    const unsigned status = tripped ? statusTripped : on ? statusOn : 0;
    const double vmon = on ? v0 : 0;
    const double imon = vmon * 1e6 / loadOhms(slot, ch);  // uA
    return {
        numeric("V0Set", modeRW, v0, 0, vmax, volt),
        numeric("I0Set", modeRW, i0, 0, imax, ampere, -6),
        numeric("V1Set", modeRW, std::round(v0 * 0.9), 0, vmax, volt),
        numeric("I1Set", modeRW, std::round(i0 / 2), 0, imax, ampere, -6),
        numeric("RUp", modeRW, 10 + 5 * (ch % 4), 1, 500, voltPerSecond),
        numeric("RDWn", modeRW, 20 + 5 * (ch % 3), 1, 500, voltPerSecond),
        numeric("Trip", modeRW, 2 + ch % 3 + 0.5, 0, 1000, second),
        numeric("SVMax", modeRW, vmax - 100 * (ch % 3), 0, vmax, volt),
        numeric("VMon", modeRO, vmon, 0, vmax, volt),
        numeric("IMon", modeRO, imon, 0, imax, ampere, -6),
        ofType("Status", typeChStatus, modeRO, status),
        onOff("Pw", modeRW, on ? 1 : 0, "On", "Off"),
        onOff("POn", modeRW, ch % 2 == 1 ? 1 : 0, "Enabled", "Disabled"),
        onOff("PDwn", modeRW, ch % 4 != 3 ? 1 : 0, "Ramp", "Kill"),
        ofType("ChToGroup", typeBinary, modeRW, ch % 4),
    };
}

Board board(const BoardKind &kind, int slot)
{
    Board b;
    b.model = kind.model;
    b.description = kind.description;
    b.serial = kind.serial;
    b.fwMajor = kind.fwMajor;
    b.fwMinor = kind.fwMinor;
    b.parameters = {
        ofType("BdStatus", typeBdStatus, modeRO, 0),
        numeric("HVMax", modeRO, kind.hvMax, 0, kind.maxVolts, volt),
        numeric("Temp", modeRO, kind.temperature, -20, 100, celsius),
        ofType("IlkMode", typeEnum, modeRW, 0),  // an enumeration: not served by the library
    };
    for (int ch = 0; ch < kind.channels; ++ch) {
        b.channels.push_back(channelParameters(kind, slot, ch));
        b.loads.push_back(loadOhms(slot, ch));
    }
    return b;
}

const BoardKind boardKinds[] = {
    {"A1536", "12 Ch Pos. 3.5kV 3mA", 117, 1, 4, 12, 3500, 3000, 3400, 28.5},
    {"A1834", "24 Ch Pos. 3kV 200uA", 2048, 3, 10, 24, 3000, 200, 3000, 31},
    {"A7032", "48 Ch Neg. 3kV 1mA", 31, 2, 0, 48, 3000, 1000, 2800, 33.5},
};

}  // namespace

namespace detail {

std::optional<Board> defaultBoard(const std::string &model, int slot)
{
    for (const BoardKind &kind : boardKinds) {
        if (model == kind.model) {
            return board(kind, slot);
        }
    }
    return std::nullopt;
}

}  // namespace detail

CrateDescription defaultCrate()
{
    CrateDescription crate;
    crate.systemType = 2;  // SY4527
    crate.user = "admin";
    crate.password = "admin";
    crate.live = true;
    crate.properties = {
        textProperty("Name", modeRW, "SY4527 simulated"),
        textProperty("SwRelease", modeRO, "1.8.3"),
        textProperty("IPAddr", modeRW, "192.168.10.20"),
        textProperty("IPNetMsk", modeRW, "255.255.255.0"),
        textProperty("IPGw", modeRW, "192.168.10.1"),
        textProperty("CPULoad", modeRO, "17%"),
        textProperty("MemoryStatus", modeRO, "Used 61% of 512 MB"),
        numberProperty("Temp", propReal, modeRO, 34.5),
        numberProperty("TempAlarm", propReal, modeRW, 55),
        numberProperty("HvPwSM", propUInt16, modeRO, 3),
        numberProperty("FanStat", propUInt16, modeRO, 0),
        numberProperty("CMDQueueStatus", propUInt32, modeRO, 0),
        numberProperty("HVClkConf", propUInt32, modeRW, 1),
        numberProperty("ClkFreq", propInt16, modeRW, 40),
        numberProperty("OutputLevel", propInt16, modeRW, -1),
        numberProperty("ResFlagCfg", propInt32, modeRW, 0),
        numberProperty("HVFanSpeed", propBoolean, modeRW, 44),
        numberProperty("ClearAlarm", propBoolean, modeWO, 0),
    };
    crate.slots = {board(boardKinds[0], 0), board(boardKinds[1], 1), std::nullopt,
                   board(boardKinds[2], 3)};
    return crate;
}

}  // namespace hvsim
