#include "estimate/estimation.h"

#include <cmath>

#include "base/errors.h"
#include "estimate/diagnostics.h"
#include "estimate/inference_at_estimate.h"
#include "estimate/moment_jacobian.h"
#include "estimate/optimiser.h"
#include "estimate/pilot_run.h"
#include "estimate/refinement.h"
#include "estimate/sobol.h"
#include "estimate/start_search.h"

namespace kestrune::estimate {

EstimationPlan planEstimation(const EstimationConfig& config, const ModelRunner& runner, const WarningFn& warn) {
    EstimationPlan plan;
    if (config.parameters.empty())
        throw InputError(config.file + ": 'parameter' is missing: name each estimated parameter in a [[parameter]] "
                                       "table");
    if (config.data.empty()) throw InputError(config.file + ": 'data' is missing: the data moments to match");
    for (const ParameterSpec& p : config.parameters) {
        if (!runner.hasParameter(p.name))
            throw InputError(config.file + ": parameter '" + p.name + "' is not a parameter of " + config.program +
                             "'s named inputs");
        const double start = p.hasStart ? p.start : runner.baseValue(p.name);
        if (!(start >= p.lower && start <= p.upper))
            throw InputError(config.file + ": the start of '" + p.name + "' (its value in the inputs, " +
                             std::to_string(start) + ") is outside its bounds");
        plan.parameters.add(p.name, start, p.lower, p.upper);
    }
    if (config.starts > 1 && static_cast<int>(plan.parameters.size()) > kSobolMaxDimensions)
        throw InputError(config.file + ": a multi-start takes at most " + std::to_string(kSobolMaxDimensions) +
                         " parameters");
    if (config.dataPeople <= 0)
        throw InputError(config.file + ": 'data_people' is missing: the standard errors need the number of people "
                                       "behind the data moments");
    const DataMomentFile data = readDataMoments(config.data);
    DenseMatrix weights, covariance;
    if (!config.weights.empty()) weights = readWeights(config.weights, static_cast<int>(data.names.size()));
    if (!config.dataCovariance.empty()) {
        covariance = readDataCovariance(config.dataCovariance, data);
        plan.fullCovariance = true;
    } else {
        warn("no data_covariance: the standard errors and the over-identification test take the data moments "
             "as independent (simulate-moments writes their covariance beside the moments)");
        if (config.weighting == Weighting::optimal)
            throw InputError(config.file + ": weighting = \"optimal\" needs the data moments' full covariance "
                                           "(data_covariance)");
    }
    plan.targets = chooseTargets(data, runner.momentNames(), weights, covariance, config.program, warn);
    return plan;
}

EstimationResult runEstimation(const EstimationConfig& config, const ModelRunner& runner, EstimationPlan plan,
                               const EstimationRun& run) {
    Evaluator evaluator(runner, plan.parameters.names, run.log, run.progress, run.batch);
    const PilotResult pilot = pilotRun(config, plan, evaluator, run);
    const MomentTargets& targets = plan.targets;
    evaluator.setCriterion([&targets](const Evaluation& e) { return criterionOf(targets, e.moments); });

    const SearchResult search = searchFromStarts(
        startingPoints(plan.parameters.start, plan.parameters.lower, plan.parameters.upper, config.starts),
        plan.parameters, config.optimiser, evaluator, run, "search");
    const Refinement refined =
        refineEstimate(config, plan.parameters, targets, evaluator, run.threads, search.estimate, search.at, "refine");
    const std::vector<double> fitted = targetMoments(targets, refined.at.evaluation);
    if (fitted.empty() || std::isinf(refined.at.criterion))
        throw InputError(config.file + ": every point of the search failed; the last: " +
                         refined.at.evaluation.message);
    const MomentJacobian jacobian = jacobianAt(config, targets, refined.estimate, evaluator, run.threads, "jacobian");
    EstimationResult r;
    r.inference = inferenceAtEstimate(config, runner, plan, refined.estimate, fitted, jacobian.g, pilot.exactOptimal,
                                      run, r.simulatedCovariance);

    r.parameters = std::move(plan.parameters);
    r.estimate = refined.estimate;
    r.targets = std::move(plan.targets);
    r.fitted = fitted;
    r.criterion = refined.at.criterion;
    r.steps = jacobian.steps;
    r.jacobianStep = config.jacobianStep;
    r.starts = config.starts;
    r.bestStart = search.bestStart;
    r.stopReason = search.stopReason;
    r.gaussNewtonIterations = refined.iterations;
    r.gaussNewtonMoves = refined.moves;
    r.gaussNewtonStop = refined.stopReason;
    r.simulatedPeople = runner.simulatedPeople();
    r.dataPeople = config.dataPeople;
    r.fullCovariance = plan.fullCovariance;
    r.momentSet = pilot.momentSet;
    r.weighting = pilot.weighting;
    r.ciLevel = config.ciLevel;
    r.diagnostics = diagnosticsOf(r, jacobian.g);
    r.evaluations = evaluator.logged();
    r.runs = evaluator.runs();
    r.replayed = evaluator.replayed();
    r.failed = evaluator.failed();
    return r;
}

}  // namespace kestrune::estimate
