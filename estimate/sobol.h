// Sobol' low-discrepancy points in the unit cube (unscrambled, Gray-code
// order, the direction numbers of Joe and Kuo): the starting points of a
// multi-start.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrune::estimate {

// The most dimensions the built-in direction numbers cover.
constexpr int kSobolMaxDimensions = 21;

class SobolSequence {
public:
    // Throws InputError for dimensions outside 1 .. kSobolMaxDimensions.
    explicit SobolSequence(int dimensions);
    // The next point; the first is the origin.
    std::vector<double> next();

private:
    static constexpr int kBits = 32;
    int dimensions_;
    std::vector<std::uint32_t> direction_;  // dimensions x kBits
    std::vector<std::uint32_t> state_;
    std::uint64_t index_ = 0;
};

}  // namespace kestrune::estimate
