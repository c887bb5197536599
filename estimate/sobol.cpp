/*
 * Produces Sobol' points with integer arithmetic on 32-bit binary fractions. The constructor
 * expands each dimension's table row into 32 direction numbers, stored one dimension after
 * another; next() returns the current state as doubles, then updates it with a single XOR per
 * dimension.
 */
#include "estimate/sobol.h"

#include <string>

#include "base/errors.h"

namespace kestrune::estimate {

namespace {

// Dimension d >= 2: the primitive polynomial (degree s, inner coefficients a)
// and the initial direction numbers m_1 .. m_s.
struct DirectionNumbers {
    int s;
    std::uint32_t a;
    std::uint32_t m[7];
};

// Row d - 1 serves the zero-based dimension d; dimension 0 needs no row. Raising
// kSobolMaxDimensions means adding rows here.
constexpr DirectionNumbers kDirections[kSobolMaxDimensions - 1] = {
    {1, 0, {1}},
    {2, 1, {1, 3}},
    {3, 1, {1, 3, 1}},
    {3, 2, {1, 1, 1}},
    {4, 1, {1, 1, 3, 3}},
    {4, 4, {1, 3, 5, 13}},
    {5, 2, {1, 1, 5, 5, 17}},
    {5, 4, {1, 1, 5, 5, 5}},
    {5, 7, {1, 1, 7, 11, 19}},
    {5, 11, {1, 1, 5, 1, 1}},
    {5, 13, {1, 1, 1, 3, 11}},
    {5, 14, {1, 3, 5, 5, 31}},
    {6, 1, {1, 3, 3, 9, 7, 49}},
    {6, 13, {1, 1, 1, 15, 21, 21}},
    {6, 16, {1, 3, 1, 13, 27, 49}},
    {6, 19, {1, 1, 1, 15, 7, 5}},
    {6, 22, {1, 3, 1, 15, 13, 25}},
    {6, 25, {1, 1, 5, 5, 19, 61}},
    {7, 1, {1, 3, 7, 11, 23, 15, 103}},
    {7, 4, {1, 3, 7, 13, 13, 15, 69}},
};

}  // namespace

SobolSequence::SobolSequence(int dimensions) : dimensions_(dimensions) {
    if (dimensions < 1 || dimensions > kSobolMaxDimensions)
        throw InputError("Sobol points: " + std::to_string(dimensions) + " dimensions (1 to " +
                         std::to_string(kSobolMaxDimensions) + " supported)");
    direction_.assign(static_cast<std::size_t>(dimensions) * kBits, 0);
    state_.assign(dimensions, 0);
    // The first dimension halves at each step, 0.5, 0.25, 0.125 and so on, so its points run 0,
    // 0.5, 0.75, 0.25.
    for (int k = 0; k < kBits; ++k) direction_[k] = std::uint32_t{1} << (kBits - 1 - k);
    for (int d = 1; d < dimensions; ++d) {
        const DirectionNumbers& dn = kDirections[d - 1];
        std::uint32_t* v = &direction_[static_cast<std::size_t>(d) * kBits];
        // The shift places m_(k+1) as the fraction m / 2^(k+1): in the row {2, 1, {1, 3}} they
        // become 0.5 and 0.75.
        for (int k = 0; k < dn.s; ++k) v[k] = dn.m[k] << (kBits - 1 - k);
        for (int k = dn.s; k < kBits; ++k) {
            // Each further number needs the s before it, hence the ascending k. For that same row
            // v[2] is 0.5 ^ 0.125 ^ 0.75 = 0.375.
            std::uint32_t x = v[k - dn.s] ^ (v[k - dn.s] >> dn.s);
            for (int j = 1; j < dn.s; ++j)
                if ((dn.a >> (dn.s - 1 - j)) & 1u) x ^= v[k - j];
            v[k] = x;
        }
    }
}

std::vector<double> SobolSequence::next() {
    std::vector<double> point(dimensions_);
    constexpr double scale = 1.0 / 4294967296.0;
    for (int d = 0; d < dimensions_; ++d) point[d] = state_[d] * scale;
    // Gray-code step: flip the direction number of the lowest zero bit of the index.
    int c = 0;
    while ((index_ >> c) & 1u) ++c;
    // Index 2^32 - 1 has 32 low one bits, so c is 32; the test keeps the read within the
    // dimension's own numbers.
    if (c < kBits)
        for (int d = 0; d < dimensions_; ++d) state_[d] ^= direction_[static_cast<std::size_t>(d) * kBits + c];
    ++index_;
    return point;
}

}  // namespace kestrune::estimate
