/*
 * Turns one run's moments into the weighted quadratic distance that the search minimises:
 * deviations picks out and subtracts the targets, criterionValue folds the result with the
 * weights, and criterionOf joins the two and maps an empty target moment to infinity.
 */
#include "estimate/criterion.h"

#include <cmath>

namespace kestrune::estimate {

std::vector<double> deviations(const MomentTargets& targets, const std::vector<double>& runMoments) {
    std::vector<double> g(targets.names.size());
    for (std::size_t j = 0; j < g.size(); ++j) {
        const std::size_t r = targets.runIndex[j];
        const double m = r < runMoments.size() ? runMoments[r] : NAN;
        if (std::isnan(m)) return {};
        g[j] = m - targets.data[j];
    }
    return g;
}

double criterionValue(const std::vector<double>& g, const DenseMatrix& w) {
    double total = 0;
    const int m = static_cast<int>(g.size());
    for (int i = 0; i < m; ++i) {
        double row = 0;
        for (int j = 0; j < m; ++j) row += w(i, j) * g[j];
        total += g[i] * row;
    }
    return total;
}

double criterionOf(const MomentTargets& targets, const std::vector<double>& runMoments) {
    const std::vector<double> g = deviations(targets, runMoments);
    // With no targets g is empty too; the second test keeps that case at a criterion of 0.
    if (g.empty() && !targets.names.empty()) return HUGE_VAL;
    return criterionValue(g, targets.weights);
}

}  // namespace kestrune::estimate
