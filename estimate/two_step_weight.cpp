/*
 * Replaces the plan's target weights between the two stages: the deviations' covariance is
 * computed at the first estimate, inverted into plan.targets, and the result described in the
 * returned line.
 */
#include "estimate/two_step_weight.h"

namespace kestrune::estimate {

std::string setSecondStageWeight(const EstimationConfig& config, const ModelRunner& runner, EstimationPlan& plan,
                                 const std::vector<double>& firstEstimate, const EstimationRun& run,
                                 WeightFacts& weight) {
    const DenseMatrix omega = deviationCovarianceAt(config, runner, plan, firstEstimate, run, weight.simulated);
    bool exact = false;
    const std::string inverse = setInverseWeights(plan.targets, omega, exact);
    // exactOptimal is cleared whatever the inverse was; invertsDeviations alone follows exact.
    weight.exactOptimal = false;
    weight.invertsDeviations = exact;
    return std::string("two-step (the second stage's weight: the inverse of ") +
           (weight.simulated ? "Omega_data + Omega_sim" : "c Omega_data") + " at the first estimate; " + inverse + ")";
}

}  // namespace kestrune::estimate
