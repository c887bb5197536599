// Gauss-Newton iterations on the moments, after the search. The criterion is
// a weighted sum of squares of the moments' deviations, so the Jacobian of
// the moments points along a narrow curved valley of the criterion, which a
// derivative-free search of the criterion alone can only creep along.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "estimate/dense_matrix.h"

namespace kestrune::estimate {

// A point's deviations m_sim - m_data and its criterion; the deviations
// empty (the criterion +infinity) where the model refuses the point.
struct MomentPoint {
    std::vector<double> deviation;
    double criterion = HUGE_VAL;
};

// Evaluates points (they may run at once); the results in the order given.
using MomentBatch = std::function<std::vector<MomentPoint>(const std::vector<std::vector<double>>& points)>;

struct GaussNewtonSettings {
    int maxIterations = 0;
    double jacobianStep = 0.01;  // relative, as the inference's (differenceSteps)
    double xtolRel = 1e-5;       // a move smaller than this in every parameter ends the iterations
};

struct GaussNewtonResult {
    std::vector<double> x;
    MomentPoint at;
    int iterations = 0;  // Jacobians computed
    int moves = 0;       // iterations that found a better point
    std::string stopReason;
};

// From x0 (whose result is at0), each iteration computes the central-
// difference Jacobian G at x (the 2K points of jacobianPoints, one batch),
// then, in a second batch, the Gauss-Newton step d = -(G'WG)^-1 G'W g, half
// and a quarter of it, and the damped step -(G'WG + diag G'WG)^-1 G'W g
// (a parameter on a bound that would step beyond it held there, the others
// solved without it), each cut back into [lower, upper]. The best point of both batches within
// the bounds becomes x if its criterion is below x's; otherwise, or when G
// has a failed run or G'WG is singular, the iterations end, as they do after
// a move smaller than xtolRel in every parameter. Deterministic: the same results
// give the same path.
GaussNewtonResult gaussNewton(const MomentBatch& f, const std::vector<double>& x0, const MomentPoint& at0,
                              const std::vector<double>& lower, const std::vector<double>& upper,
                              const DenseMatrix& weights, const GaussNewtonSettings& settings);

}  // namespace kestrune::estimate
