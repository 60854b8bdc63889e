// Measurement noise on readings, as a live crate's have it: each read of a
// read-only numeric board or channel parameter gives its true value plus a
// new draw, uniform in +-amplitude * (max - min).  The true value is never
// changed, so the live model, its trips and status bits do not see the noise.
#ifndef HVSIM_NOISE_H
#define HVSIM_NOISE_H

#include <cstdint>
#include <random>

#include "SimState.h"

namespace hvsim::detail {

// The widest excursion of the parameter's readings from its true value: its
// own amplitude (Parameter::noise) or else the crate-wide one, times its
// range; 0 for a parameter that is not read-only and numeric, or has no
// range (max not above min).
double noiseSpan(const Parameter &parameter, double crateAmplitude);

// With the mutex held: what a read of the parameter gives, its value plus a
// new draw when it is noisy (no draw otherwise).
double reading(State &s, const Parameter &parameter);
// The same from draws of the caller's (an event sender's measurements).
double reading(std::mt19937_64 &draws, double crateAmplitude, const Parameter &parameter);

// With the mutex held: the draws start again, from the seed if there is one,
// else from a random one.
void restartNoise(State &s);

// A seed from the system's random device.
std::uint64_t randomSeed();

}  // namespace hvsim::detail

#endif  // HVSIM_NOISE_H
