/*
 * Lets the Gauss-Newton routine work through the evaluator: its points go out in batches and come
 * back as deviations with a criterion.
 */
#include "estimate/refinement.h"

#include <cmath>

#include "estimate/gauss_newton.h"

namespace kestrune::estimate {

Refinement refineEstimate(const EstimationConfig& config, const ParameterSet& parameters, const MomentTargets& targets,
                          Evaluator& evaluator, int threads, const std::vector<double>& from, const PointResult& at,
                          const std::string& phase) {
    Refinement r;
    r.estimate = from;
    r.at = at;
    // Without iterations, or from a point with an infinite criterion, the given estimate is
    // returned unchanged and nothing is run.
    if (config.gaussNewton <= 0 || std::isinf(at.criterion)) return r;
    auto scored = [&targets](const PointResult& p) {
        MomentPoint m;
        // A failed or infinite point keeps its deviations empty.
        if (p.evaluation.status == 0 && !std::isinf(p.criterion)) {
            m.deviation = deviations(targets, p.evaluation.moments);
            m.criterion = p.criterion;
        }
        return m;
    };
    const MomentBatch batch = [&](const std::vector<std::vector<double>>& points) {
        std::vector<MomentPoint> out;
        for (const PointResult& p : evaluator.atAll(points, phase, threads)) out.push_back(scored(p));
        return out;
    };
    GaussNewtonSettings gn;
    gn.maxIterations = config.gaussNewton;
    gn.jacobianStep = config.jacobianStep;
    gn.xtolRel = config.optimiser.xtolRel;
    const GaussNewtonResult refined =
        gaussNewton(batch, from, scored(at), parameters.lower, parameters.upper, targets.weights, gn);
    r.iterations = refined.iterations;
    r.moves = refined.moves;
    r.stopReason = refined.stopReason;
    // r.at must be the result at r.estimate, so a point that moved is asked of the evaluator
    // again; one that did not keeps `at`.
    if (refined.x != from) {
        r.estimate = refined.x;
        r.at = evaluator.at(r.estimate, phase, 0, threads);
    }
    return r;
}

}  // namespace kestrune::estimate
