// The Jacobian of the target moments at the estimate: central differences,
// the 2K points run as one batch (across ranks under mpirun).
#pragma once

#include <string>
#include <vector>

#include "estimate/estimation.h"

namespace kestrune::estimate {

// The targets' values among the moments of a run; empty for a failed run.
std::vector<double> targetMoments(const MomentTargets& targets, const Evaluation& e);

struct MomentJacobian {
    std::vector<double> steps;  // h_k of differenceSteps
    DenseMatrix g;              // moments x parameters
};

// G at `estimate` with the relative step config.jacobianStep, its points
// logged under `phase`.
MomentJacobian jacobianAt(const EstimationConfig& config, const MomentTargets& targets,
                          const std::vector<double>& estimate, Evaluator& evaluator, int threads,
                          const std::string& phase);

}  // namespace kestrune::estimate
