// A uniform draw on (0, 1), never 0 or 1, from mt19937_64: the top 53 bits of
// one output, plus a half, times 2^-53. Fully specified, so that a seed gives
// the same draws on every platform (std::uniform_real_distribution does not
// promise that).
#pragma once

#include <random>

namespace kestrune {

inline double openUniform(std::mt19937_64& rng) { return (static_cast<double>(rng() >> 11) + 0.5) * 0x1.0p-53; }

}  // namespace kestrune
