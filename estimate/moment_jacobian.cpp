/*
 * Chains the steps from an estimate to the matrix of moment derivatives: step sizes, evaluation
 * points, one batch of runs, then the differences. Points and moments are matched by position, so
 * both lists must keep the same order and length.
 */
#include "estimate/moment_jacobian.h"

namespace kestrune::estimate {

std::vector<double> targetMoments(const MomentTargets& t, const Evaluation& e) {
    // A failed run gives an empty vector, which still holds its place in jacobianAt's list.
    if (e.status != 0) return {};
    std::vector<double> m(t.names.size());
    for (std::size_t j = 0; j < m.size(); ++j) m[j] = e.moments[t.runIndex[j]];
    return m;
}

MomentJacobian jacobianAt(const EstimationConfig& config, const MomentTargets& targets,
                          const std::vector<double>& estimate, Evaluator& evaluator, int threads,
                          const std::string& phase) {
    MomentJacobian r;
    r.steps = differenceSteps(estimate, config.jacobianStep);
    const std::vector<std::vector<double>> points = jacobianPoints(estimate, r.steps);
    const std::vector<PointResult> results = evaluator.atAll(points, phase, threads);
    std::vector<std::vector<double>> moments;
    for (const PointResult& p : results) moments.push_back(targetMoments(targets, p.evaluation));
    r.g = jacobianFromPoints(points, moments, static_cast<int>(targets.names.size()));
    return r;
}

}  // namespace kestrune::estimate
