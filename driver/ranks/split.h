// Contiguous shares of an index range for the ranks of one run.
#pragma once

#include <vector>

namespace kestrune {

// Indices [lo, hi).
struct IndexRange {
    int lo = 0, hi = 0;
    int size() const { return hi - lo; }
    bool operator==(const IndexRange&) const = default;
};

// [0, n) cut into `parts` contiguous ranges in order, their sizes differing
// by at most one (the first n % parts one larger). parts >= 1, n >= 0.
std::vector<IndexRange> splitEvenly(int n, int parts);

// [0, weights.size()) cut into `parts` contiguous ranges in order, each
// holding about an equal share of the total weight (the cut after index i
// falls where the running total first reaches the part's share). Weights are
// work estimates, >= 0; with no weight at all the split is even.
std::vector<IndexRange> splitByWeight(const std::vector<double>& weights, int parts);

}  // namespace kestrune
