// The distance the estimation minimises: (m_sim - m_data)' W (m_sim - m_data).
#pragma once

#include <string>
#include <vector>

#include "estimate/dense_matrix.h"

namespace kestrune::estimate {

// The data moments an estimation matches, in the order of the data file
// (less those dropped), with where each sits among the run's moments.
struct MomentTargets {
    std::vector<std::string> names;
    std::vector<std::size_t> runIndex;  // index in ModelRunner::momentNames()
    std::vector<double> data;
    std::vector<double> variances;      // of each data moment's estimate
    DenseMatrix covariance;             // M x M, Omega: of the data moments' estimates (diagonal: variances)
    DenseMatrix weights;                // M x M
};

// m_sim - m_data for the targets, from all moments of one run (in the
// run's order). The empty vector when a target moment is NaN (an empty cell).
std::vector<double> deviations(const MomentTargets& targets, const std::vector<double>& runMoments);

// g' W g, summed in index order.
double criterionValue(const std::vector<double>& deviation, const DenseMatrix& weights);

// The criterion of one run, +infinity when a target moment is empty.
double criterionOf(const MomentTargets& targets, const std::vector<double>& runMoments);

}  // namespace kestrune::estimate
