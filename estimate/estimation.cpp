/*
 * Plans an estimation and runs its phases. planEstimation checks the configuration against the
 * model and turns the data files into targets; runEstimation lets the pilot run settle those
 * targets, then searches, refines, takes the Jacobian and infers at the point found. One Evaluator
 * serves the searches and the Jacobian, and its criterion reads the plan's targets by reference.
 * The plan's contents move into the result only after the last phase that uses them.
 */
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
#include "estimate/two_step_weight.h"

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
        // Without a start in the TOML the model's own value is used, which the configuration
        // reader could not compare with the bounds. With bounds 0.9 to 1 and a model value of
        // 0.85, the estimation is refused here.
        const double start = p.hasStart ? p.start : runner.baseValue(p.name);
        if (!(start >= p.lower && start <= p.upper))
            throw InputError(config.file + ": the start of '" + p.name + "' (its value in the inputs, " +
                             std::to_string(start) + ") is outside its bounds");
        plan.parameters.add(p.name, start, p.lower, p.upper);
    }
    // The Sobol limit is tested from two starts on; a single start may have more parameters.
    if (config.starts > 1 && static_cast<int>(plan.parameters.size()) > kSobolMaxDimensions)
        throw InputError(config.file + ": a multi-start takes at most " + std::to_string(kSobolMaxDimensions) +
                         " parameters");
    if (config.dataPeople <= 0)
        throw InputError(config.file + ": 'data_people' is missing: the standard errors need the number of people "
                                       "behind the data moments");
    const DataMomentFile data = readDataMoments(config.data);
    DenseMatrix weights, covariance;
    // Stays 0 x 0 when no file is given, as covariance does below, and goes to chooseTargets in
    // that state.
    if (!config.weights.empty()) weights = readWeights(config.weights, static_cast<int>(data.names.size()));
    if (!config.dataCovariance.empty()) {
        covariance = readDataCovariance(config.dataCovariance, data);
        plan.fullCovariance = true;
    } else {
        warn("no data_covariance: the standard errors and the over-identification test take the data moments "
             "as independent (simulate-moments writes their covariance beside the moments)");
        // These two weightings are built from the covariances between moments, which variances
        // alone do not supply, so the warning is not enough for them.
        if (config.weighting == Weighting::optimal || config.weighting == Weighting::twoStep)
            throw InputError(config.file + ": weighting = \"" +
                             (config.weighting == Weighting::optimal ? "optimal" : "two-step") +
                             "\" needs the data moments' full covariance (data_covariance)");
    }
    plan.targets = chooseTargets(data, runner.momentNames(), weights, covariance, config.program, warn);
    return plan;
}

namespace {

// One stage of the estimation: the search from the starts, then the
// refinement of its best point.
struct Stage {
    SearchResult search;
    Refinement refined;
    std::vector<double> fitted;  // the targets at the refined estimate
};

// Each element of starts is one full parameter vector. The refinement begins from the search's
// best point and the evaluation already made there (search.at).
Stage searchAndRefine(const EstimationConfig& config, const EstimationPlan& plan, Evaluator& evaluator,
                      const EstimationRun& run, const std::vector<std::vector<double>>& starts) {
    Stage s;
    s.search = searchFromStarts(starts, plan.parameters, config.optimiser, evaluator, run, "search");
    s.refined = refineEstimate(config, plan.parameters, plan.targets, evaluator, run.threads, s.search.estimate,
                               s.search.at, "refine");
    s.fitted = targetMoments(plan.targets, s.refined.at.evaluation);
    // Missing target values or an infinite criterion after the refinement mean that no usable
    // point was found, so there is nothing to take a Jacobian at.
    if (s.fitted.empty() || std::isinf(s.refined.at.criterion))
        throw InputError(config.file + ": every point of the search failed; the last: " +
                         s.refined.at.evaluation.message);
    return s;
}

}  // namespace

EstimationResult runEstimation(const EstimationConfig& config, const ModelRunner& runner, EstimationPlan plan,
                               const EstimationRun& run) {
    Evaluator evaluator(runner, plan.parameters.names, run.log, run.progress, run.batch);
    const PilotResult pilot = pilotRun(config, plan, evaluator, run);
    MomentTargets& targets = plan.targets;
    // The capture is by reference, so a later change to the plan's targets, such as the second
    // stage's weight, counts without setting the criterion again. It is set after the pilot
    // because the pilot can drop targets.
    evaluator.setCriterion([&targets](const Evaluation& e) { return criterionOf(targets, e.moments); });
    EstimationResult r;
    r.weighting = pilot.weighting;
    WeightFacts weight;
    weight.exactOptimal = pilot.exactOptimal;

    Stage stage = searchAndRefine(
        config, plan, evaluator, run,
        startingPoints(plan.parameters.start, plan.parameters.lower, plan.parameters.upper, config.starts));
    // Kept before stage is overwritten: the second stage has a single start, so if start 5 of 8
    // won the first search, its number would be lost.
    const int bestStart = stage.search.bestStart;
    if (config.weighting == Weighting::twoStep) {
        // The second stage: the weight from the first estimate, and the
        // search again from there.
        r.twoStep = true;
        r.firstStage.estimate = stage.refined.estimate;
        r.firstStage.criterion = stage.refined.at.criterion;
        // One Gauss-Newton iteration is enough to report its stop here, even if it found no better
        // point; diagnosticsOf asks for a move instead.
        r.firstStage.stopReason = stage.refined.iterations > 0 ? stage.refined.stopReason : stage.search.stopReason;
        // Read before the second search adds its own points to the log.
        r.firstStage.evaluations = evaluator.logged();
        r.weighting = setSecondStageWeight(config, runner, plan, stage.refined.estimate, run, weight);
        r.firstStage.simulatedCovariance = weight.simulated;
        // Criterion values under the new weight do not compare with the first stage's, so the
        // evaluator must change stage before the next evaluation.
        evaluator.beginStage(2);
        // The braces make a list of one start, the first stage's estimate. It is copied before the
        // assignment replaces stage.
        stage = searchAndRefine(config, plan, evaluator, run, {stage.refined.estimate});
    }
    // Refers into stage, so it is bound only after the second stage has replaced it, and stage
    // must not be assigned again below.
    const std::vector<double>& estimate = stage.refined.estimate;
    const MomentJacobian jacobian = jacobianAt(config, targets, estimate, evaluator, run.threads, "jacobian");
    r.inference = inferenceAtEstimate(config, runner, plan, estimate, stage.fitted, jacobian.g, weight, run,
                                      r.simulatedCovariance);

    // The moves start here because inferenceAtEstimate above still needs the whole plan.
    r.parameters = std::move(plan.parameters);
    r.estimate = estimate;
    // After this move the evaluator's criterion refers to a moved-from object, so below the
    // evaluator is asked only for its counters.
    r.targets = std::move(plan.targets);
    r.fitted = stage.fitted;
    r.criterion = stage.refined.at.criterion;
    r.steps = jacobian.steps;
    r.jacobianStep = config.jacobianStep;
    r.starts = config.starts;
    r.bestStart = bestStart;
    r.stopReason = stage.search.stopReason;
    r.gaussNewtonIterations = stage.refined.iterations;
    r.gaussNewtonMoves = stage.refined.moves;
    r.gaussNewtonStop = stage.refined.stopReason;
    r.simulatedPeople = runner.simulatedPeople();
    r.dataPeople = config.dataPeople;
    // Still valid, since only the plan's parameters and targets were moved out.
    r.fullCovariance = plan.fullCovariance;
    r.momentSet = pilot.momentSet;
    r.ciLevel = config.ciLevel;
    std::vector<bool> fixedBySample;
    // The runner is asked by its own moment index, while diagnosticsOf wants one flag per target,
    // in the order of the rows of jacobian.g.
    for (std::size_t index : r.targets.runIndex) fixedBySample.push_back(runner.fixedBySample(index));
    // diagnosticsOf reads the estimate, bounds, steps, inference, fitted values, criterion and
    // stops from r, so they must be filled in before this call.
    Diagnostics diagnostics = diagnosticsOf(r, jacobian.g, fixedBySample);
    r.diagnostics = std::move(diagnostics.warnings);
    r.notes = std::move(diagnostics.notes);
    r.evaluations = evaluator.logged();
    r.runs = evaluator.runs();
    r.replayed = evaluator.replayed();
    r.failed = evaluator.failed();
    return r;
}

}  // namespace kestrune::estimate
