/*
 * Carries one rank through a divided run: age after age it takes a grid share, hands in its solve
 * time, exchanges tables and gets a new cut, and then it takes a range of individuals. The solve
 * time has to be recorded before the exchange that follows each age, which reads it. The exchanges
 * are collective, so every rank makes these calls in the same order.
 */
#include "driver/ranks/division.h"

#include <omp.h>

#include <cstdio>

namespace kestrune {

RunDivision::RunDivision(const RankPlace& place, int gridPoints)
    : place_(place), grid_(gridPoints, place.ranks.size) {}

void RunDivision::setPrior(std::vector<double> prior) {
    const int n = static_cast<int>(prior.size());
    grid_ = BalancedShares(n, place_.ranks.size, std::move(prior));
    primed_ = true;
}

void RunDivision::solved(double seconds) {
    last_ = seconds;
    solving_ += seconds;
    // A finished solve counts as a prior too, since measured times then guide the cut.
    primed_ = true;
}

void RunDivision::afterAge(const StridedLayout& layout, const std::vector<double*>& everyRank,
                           const std::vector<double*>& firstRank) {
    const Ranks& ranks = place_.ranks;
    const std::vector<double> seconds = checkpoint(ranks, last_, &times_);
    shareWithAll(ranks, layout, everyRank, grid_.shares(), &times_);
    if (!firstRank.empty()) gatherOnFirst(ranks, layout, firstRank, grid_.shares(), &times_);
    // Recut only after both exchanges, which have to describe the shares just solved.
    grid_.update(seconds);
}

IndexRange RunDivision::sampleShare(int lo, int hi) const {
    const IndexRange r = splitEvenly(hi - lo, place_.ranks.size)[place_.ranks.rank];
    return {lo + r.lo, lo + r.hi};
}

void RunDivision::afterSimulation(const StridedLayout& layout, const std::vector<double*>& panels, int lo, int hi,
                                  int threadsPerRank) {
    const Ranks& ranks = place_.ranks;
    std::vector<IndexRange> shares = splitEvenly(hi - lo, ranks.size);
    // The same cut as sampleShare, so the ranges gathered match those handed out: [100, 110) on
    // two ranks gives [100, 105) and [105, 110).
    for (IndexRange& r : shares) r = {lo + r.lo, lo + r.hi};
    sample_ = shares[ranks.rank];
    checkpoint(ranks, &times_);
    gatherOnFirst(ranks, layout, panels, shares, &times_);
    if (ranks.first() && place_.ranksOnFirstNode > 1)
        omp_set_num_threads(std::max(1, threadsPerRank) * place_.ranksOnFirstNode);
}

std::string RunDivision::timesLine(const char* program) const {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "%s: rank %d of %d: %.3f s solving its grid shares, %.3f s waiting for the other ranks, %.3f s "
                  "exchanging tables; individuals [%d, %d)\n",
                  program, place_.ranks.rank + 1, place_.ranks.size, solving_, times_.waiting, times_.moving,
                  sample_.lo, sample_.hi);
    return buf;
}

}  // namespace kestrune
