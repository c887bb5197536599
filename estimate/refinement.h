// The refinement after the search: Gauss-Newton iterations on the moments
// (gauss_newton.h) from the search's best point, their runs through the
// evaluator's batch runner (across ranks).
#pragma once

#include <string>
#include <vector>

#include "estimate/estimation.h"

namespace kestrune::estimate {

struct Refinement {
    std::vector<double> estimate;
    PointResult at;
    int iterations = 0;  // 0: none asked, or the start point refused
    int moves = 0;       // of them, those that found a better point
    std::string stopReason;
};

// At most config.gaussNewton iterations from `from` (whose result is `at`)
// on the targets' criterion, within the parameters' bounds, the points
// logged under `phase`. Without iterations asked, or from a point the model
// refuses, the point itself.
Refinement refineEstimate(const EstimationConfig& config, const ParameterSet& parameters, const MomentTargets& targets,
                          Evaluator& evaluator, int threads, const std::vector<double>& from, const PointResult& at,
                          const std::string& phase);

}  // namespace kestrune::estimate
