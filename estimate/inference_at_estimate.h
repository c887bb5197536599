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

// The covariance of the deviations m_sim - m_data at x, as the sandwich
// takes it: with the data's full covariance Omega_data + Omega_sim(x) where
// the simulated one is usable (`simulated` set), else c Omega_data.
DenseMatrix deviationCovarianceAt(const EstimationConfig& config, const ModelRunner& runner, const EstimationPlan& plan,
                                  const std::vector<double>& x, const EstimationRun& run, bool& simulated);

// What the inference needs to know of the criterion's weight.
struct WeightFacts {
    bool exactOptimal = false;       // W = Omega^-1 to the bit (weighting = "optimal", nothing regularised)
    bool invertsDeviations = false;  // W = the plain inverse of deviationCovarianceAt the first estimate (two-step)
    bool simulated = false;          // and that covariance was Omega_data + Omega_sim
};

// The inference at `estimate` (its target moments `fitted`, Jacobian g),
// the deviations' covariance that of deviationCovarianceAt the estimate
// (`simulatedCovariance` says which). The usual J test where W is Omega's
// inverse (c Omega the deviations' covariance) or, two-step, the inverse of
// the same kind of covariance at the first estimate; else the generalised one.
Inference inferenceAtEstimate(const EstimationConfig& config, const ModelRunner& runner, const EstimationPlan& plan,
                              const std::vector<double>& estimate, const std::vector<double>& fitted,
                              const DenseMatrix& g, const WeightFacts& weight, const EstimationRun& run,
                              bool& simulatedCovariance);

}  // namespace kestrune::estimate
