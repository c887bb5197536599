// Shares of a grid that follow the measured work: after each age every rank
// reports how long its share took, and the next age's shares are cut so that
// each rank's estimated work is equal. Which rank solves which grid point
// never changes a result, only how long the ranks wait for each other.
#pragma once

#include <vector>

#include "driver/ranks/split.h"

namespace kestrune {

class BalancedShares {
public:
    // n grid points for `parts` ranks; prior: a guess of each point's
    // relative work (empty: all equal), which fixes the first shares.
    BalancedShares(int n, int parts, std::vector<double> prior = {});

    const std::vector<IndexRange>& shares() const { return shares_; }

    // seconds[p]: the time rank p took for its current share. Rescales the
    // estimate of each point's work within each share to the time measured
    // there and cuts new shares by it. Every rank passes the same times and
    // so gets the same shares.
    void update(const std::vector<double>& seconds);

private:
    std::vector<double> work_;
    std::vector<IndexRange> shares_;
};

}  // namespace kestrune
