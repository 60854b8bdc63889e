#include "Noise.h"

#include <random>

namespace hvsim::detail {
namespace {

// A draw uniform in [-1, 1) from the top 53 bits of the engine's output.
// mt19937_64's sequence is fixed by the standard, and this conversion too
// (std::uniform_real_distribution's is not), so a seed gives the same
// readings with every compiler and library.
double draw(std::mt19937_64 &draws)
{
    constexpr double unit = 1.0 / 9007199254740992.0;  // 2^-53
    return static_cast<double>(draws() >> 11) * unit * 2 - 1;
}

}  // namespace

double noiseSpan(const Parameter &parameter, double crateAmplitude)
{
    if (parameter.type != typeNumeric || parameter.mode != modeRO) {
        return 0;
    }
    const double range = static_cast<double>(parameter.max) - static_cast<double>(parameter.min);
    const double amplitude = parameter.noise.value_or(crateAmplitude);
    return range > 0 && amplitude > 0 ? amplitude * range : 0;
}

double reading(State &s, const Parameter &parameter)
{
    return reading(s.noiseDraws, s.noiseAmplitude, parameter);
}

double reading(std::mt19937_64 &draws, double crateAmplitude, const Parameter &parameter)
{
    const double span = noiseSpan(parameter, crateAmplitude);
    return span > 0 ? parameter.value + span * draw(draws) : parameter.value;
}

void restartNoise(State &s)
{
    if (s.noiseSeed) {
        s.noiseDraws.seed(*s.noiseSeed);
        return;
    }
    s.noiseDraws.seed(randomSeed());
}

std::uint64_t randomSeed()
{
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
}

}  // namespace hvsim::detail
