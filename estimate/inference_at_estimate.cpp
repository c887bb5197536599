/*
 * Decides which covariance of the deviations applies at a point and passes it, with the matching
 * test, to inferenceAt. simulatedOmegaAt supplies the simulation's covariance, or a 0 x 0 matrix
 * that both public callers read as the signal to scale the data's covariance instead. Both go
 * through it so that the weight and the final inference follow the same rule.
 */
#include "estimate/inference_at_estimate.h"

#include <cmath>

namespace kestrune::estimate {

DenseMatrix simulatedTargetCovariance(const ModelRunner& runner, const ParameterSet& parameters,
                                      const std::vector<double>& x, const MomentTargets& targets,
                                      const EstimationRun& run) {
    const std::vector<double> all = runner.simulatedCovarianceAt(parameters.names, x, run.threads);
    const std::size_t n = runner.momentNames().size(), m = targets.names.size();
    // An empty result or one of another size is never indexed. For a usable one, each
    // targets.runIndex entry must be a position below n.
    bool usable = all.size() == n * n;
    DenseMatrix omega;
    if (usable) {
        omega = DenseMatrix(static_cast<int>(m), static_cast<int>(m));
        for (std::size_t a = 0; a < m; ++a)
            for (std::size_t b = 0; b < m; ++b) {
                // Picks the target pair out of the runner's row-major matrix: with n = 10 and run
                // indices 3 and 7 it reads element 37.
                const double v = all[targets.runIndex[a] * n + targets.runIndex[b]];
                // One non-finite pair rejects the whole matrix, as a partly filled covariance
                // cannot enter the matrix products.
                usable = usable && std::isfinite(v);
                omega(static_cast<int>(a), static_cast<int>(b)) = v;
            }
    }
    if (usable) return omega;
    // Warns only if a matrix came back and could not be used; an empty result falls back silently.
    if (runner.simulatedPeople() > 0 && all.size() > 0)
        run.warn("the simulated moments' covariance at the estimate has empty pairs: the standard errors scale "
                 "the data's covariance by the simulation correction instead");
    return DenseMatrix();
}

namespace {

// With the data's full covariance, the simulation's own at x: the two
// samples' near-singular directions are not the same, so c Omega would
// understate the deviations' covariance there.
DenseMatrix simulatedOmegaAt(const ModelRunner& runner, const EstimationPlan& plan, const std::vector<double>& x,
                             const EstimationRun& run) {
    // Returns before the runner is called, so without a full data covariance no extra model run is
    // spent here.
    if (!plan.fullCovariance) return DenseMatrix();
    return simulatedTargetCovariance(runner, plan.parameters, x, plan.targets, run);
}

}  // namespace

DenseMatrix deviationCovarianceAt(const EstimationConfig& config, const ModelRunner& runner, const EstimationPlan& plan,
                                  const std::vector<double>& x, const EstimationRun& run, bool& simulated) {
    const DenseMatrix simulatedOmega = simulatedOmegaAt(runner, plan, x, run);
    simulated = simulatedOmega.rows > 0;
    DenseMatrix total = plan.targets.covariance;
    const double c = simulationCorrectionOf(config.dataPeople, runner.simulatedPeople());
    for (std::size_t i = 0; i < total.data.size(); ++i)
        total.data[i] = simulated ? total.data[i] + simulatedOmega.data[i] : total.data[i] * c;
    return total;
}

Inference inferenceAtEstimate(const EstimationConfig& config, const ModelRunner& runner, const EstimationPlan& plan,
                              const std::vector<double>& estimate, const std::vector<double>& fitted,
                              const DenseMatrix& g, const WeightFacts& weight, const EstimationRun& run,
                              bool& simulatedCovariance) {
    const MomentTargets& targets = plan.targets;
    std::vector<double> deviation(targets.names.size());
    // Simulated minus data, the sign inferenceAt expects; fitted must be in the order of the
    // targets.
    for (std::size_t j = 0; j < deviation.size(); ++j) deviation[j] = fitted[j] - targets.data[j];
    const DenseMatrix simulatedOmega = simulatedOmegaAt(runner, plan, estimate, run);
    simulatedCovariance = simulatedOmega.rows > 0;
    // The weight counts as the inverse only if both covariances are of the same kind. If it was
    // built with the simulated part but the one at the estimate is unusable, the flag drops and
    // inferenceAt does not treat the weight as that inverse.
    const bool invertsDeviations = weight.invertsDeviations && weight.simulated == simulatedCovariance;
    return inferenceAt(g, targets.weights, targets.covariance, deviation, config.dataPeople,
                       runner.simulatedPeople(), weight.exactOptimal, simulatedCovariance ? &simulatedOmega : nullptr,
                       invertsDeviations);
}

}  // namespace kestrune::estimate
