// statusBits.cpp - the status-bit severities.
#include "statusBits.h"

#include <stdexcept>
#include <string>

namespace {

constexpr AlarmSeverity normal = AlarmSeverity::none;
constexpr AlarmSeverity warning = AlarmSeverity::minor;
constexpr AlarmSeverity fault = AlarmSeverity::major;

// Bits 0 to 11, the same in a board's and a channel's channel-status word.
// Over- and under-voltage mean VMon is outside V0Set's tolerance while the
// channel regulates: a warning.  Max V means the output is held at the
// hardware limit; external disable, the board's disable (interlock) input,
// has switched the channel off; calibration errors make readings and
// settings untrustworthy; unplugged means the channel is not there.
const std::vector<StatusBit> boardChannelStatusBits = {
    {1, "_ON", "Ch is on", normal},
    {2, "_RU", "Ch is ramping up", normal},
    {4, "_RD", "Ch is ramping down", normal},
    {8, "_OC", "Ch is in overcurrent", fault},
    {16, "_OV", "Ch is in overvoltage", warning},
    {32, "_UV", "Ch is in undervoltage", warning},
    {64, "_ET", "Ch is in external trip", fault},
    {128, "_MV", "Ch is in max V", fault},
    {256, "_ED", "Ch is in external disable", fault},
    {512, "_IT", "Ch is in internal trip", fault},
    {1024, "_CE", "Ch is in calibration error", fault},
    {2048, "_UN", "Ch is unplugged", fault},
};

// A channel's own word has three more bits; bit 12 gets no record.
const std::vector<StatusBit> channelStatusBits = [] {
    std::vector<StatusBit> bits = boardChannelStatusBits;
    bits.push_back({8192, "_OVP", "Ch is in OverVoltage Protection", fault});
    bits.push_back({16384, "_PF", "Ch is in Power Fail", fault});
    bits.push_back({32768, "_TE", "Ch is in Temperature Error", fault});
    return bits;
}();

// A calibration error on the temperature sensor spoils the board's
// temperature reading only; under-temperature is a warning, while at
// over-temperature the board shuts its channels down.
const std::vector<StatusBit> boardStatusBits = {
    {1, "_PF", "Bd is in power-fail status", fault},
    {2, "_FCE", "Bd has a firmware checksum error", fault},
    {4, "_CEHV", "Bd has calibration error on HV", fault},
    {8, "_CET", "Bd has a calibration error on temp", warning},
    {16, "_UT", "Bd is in under-temperature status", warning},
    {32, "_OT", "Bd is in over-temperature status", fault},
};

}  // namespace

const std::vector<StatusBit> &statusBits(StatusWord word)
{
    switch (word) {
    case StatusWord::boardChannelStatus:
        return boardChannelStatusBits;
    case StatusWord::channelStatus:
        return channelStatusBits;
    case StatusWord::boardStatus:
        return boardStatusBits;
    }
    throw std::out_of_range("unknown kind of status word");
}

AlarmSeverity faultSeverity(StatusWord word, int32_t key)
{
    for (const StatusBit &bit : statusBits(word)) {
        if (bit.key == key) {
            return bit.severity;
        }
    }
    throw std::out_of_range("no status bit record for key " + std::to_string(key));
}

const char *severityChoice(AlarmSeverity severity)
{
    switch (severity) {
    case AlarmSeverity::none:
        return "NO_ALARM";
    case AlarmSeverity::minor:
        return "MINOR";
    case AlarmSeverity::major:
        return "MAJOR";
    }
    return "NO_ALARM";
}
