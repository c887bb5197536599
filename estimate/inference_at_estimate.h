// The estimation's last phase: the inference at the estimate, from the
// Jacobian, the weight, the data's covariance and, with the data's full
// covariance, the simulated sample's own covariance at the estimate.
#pragma once

#include <vector>

#include "estimate/estimation.h"

namespace kestrune::estimate {

// The simulated moments' covariance over the targets at x (the bootstrap
// over the simulated people); a 0 x 0 matrix when the runner has none or a
// pair is empty (with a warning for the latter).
DenseMatrix simulatedTargetCovariance(const ModelRunner& runner, const ParameterSet& parameters,
                                      const std::vector<double>& x, const MomentTargets& targets,
                                      const EstimationRun& run);

// The inference at `estimate` (its target moments `fitted`, Jacobian g):
// with the data's full covariance the deviations' covariance is
// Omega_data + Omega_sim(estimate) when the simulated one is usable, else
// c Omega_data. `simulatedCovariance` says which.
Inference inferenceAtEstimate(const EstimationConfig& config, const ModelRunner& runner, const EstimationPlan& plan,
                              const std::vector<double>& estimate, const std::vector<double>& fitted,
                              const DenseMatrix& g, bool exactOptimal, const EstimationRun& run,
                              bool& simulatedCovariance);

}  // namespace kestrune::estimate
