// The weight of a two-step estimation's second stage: the deviations'
// covariance re-estimated at the first stage's estimate, as the sandwich
// takes it, and its regularised inverse.
#pragma once

#include <string>
#include <vector>

#include "estimate/inference_at_estimate.h"

namespace kestrune::estimate {

// Sets plan.targets.weights to the regularised inverse (setInverseWeights)
// of deviationCovarianceAt(firstEstimate). Returns the summary's line on the
// weight; `weight` says what the inference needs to know of it.
std::string setSecondStageWeight(const EstimationConfig& config, const ModelRunner& runner, EstimationPlan& plan,
                                 const std::vector<double>& firstEstimate, const EstimationRun& run,
                                 WeightFacts& weight);

}  // namespace kestrune::estimate
