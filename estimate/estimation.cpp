#include "estimate/estimation.h"

#include <cmath>
#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "base/errors.h"
#include "estimate/diagnostics.h"
#include "estimate/gauss_newton.h"
#include "estimate/optimiser.h"
#include "estimate/sobol.h"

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
        plan.names.push_back(p.name);
        plan.start.push_back(start);
        plan.lower.push_back(p.lower);
        plan.upper.push_back(p.upper);
    }
    if (config.starts > 1 && static_cast<int>(plan.names.size()) > kSobolMaxDimensions)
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

namespace {

// The starts searched at once over a start runner (each waits on its rank).
constexpr std::size_t kMaxStartThreads = 64;

std::vector<double> targetMoments(const MomentTargets& t, const Evaluation& e) {
    if (e.status != 0) return {};
    std::vector<double> m(t.names.size());
    for (std::size_t j = 0; j < m.size(); ++j) m[j] = e.moments[t.runIndex[j]];
    return m;
}

}  // namespace

EstimationResult runEstimation(const EstimationConfig& config, const ModelRunner& runner, EstimationPlan plan,
                               const EstimationRun& run) {
    Evaluator evaluator(runner, plan.names, run.log, run.progress, run.batch);
    const Evaluation pilot = evaluator.peek(plan.start, run.threads);
    if (pilot.status != 0)
        throw InputError(config.file + ": the run at the start fails (status " + std::to_string(pilot.status) +
                         "): " + pilot.message);
    dropSmallCells(plan.targets, pilot.cells, config.minCell, run.warn);
    if (plan.targets.names.empty())
        throw InputError(config.data + ": no moment left to match (every cell is below min_cell)");
    EstimationResult r;
    r.momentSet = cleanMomentSet(plan.targets, config.keepCollinear);
    bool exactOptimal = false;
    r.weighting = setWeights(plan.targets, config.weighting, exactOptimal);
    r.fullCovariance = plan.fullCovariance;
    r.ciLevel = config.ciLevel;
    const MomentTargets& targets = plan.targets;
    evaluator.setCriterion([&targets](const Evaluation& e) { return criterionOf(targets, e.moments); });

    r.names = plan.names;
    r.start = plan.start;
    r.lower = plan.lower;
    r.upper = plan.upper;
    r.starts = config.starts;
    r.jacobianStep = config.jacobianStep;
    r.simulatedPeople = runner.simulatedPeople();
    r.dataPeople = config.dataPeople;

    const std::vector<std::vector<double>> starts =
        startingPoints(plan.start, plan.lower, plan.upper, config.starts);
    // Each start's search; with a start runner all at once, each start's
    // runs where the runner sends them. Either way each start's path is its
    // own, so the best point is the same.
    std::vector<OptimiserResult> searches(starts.size());
    const StartRunner* via = run.starts ? &run.starts : nullptr;
    auto search = [&](std::size_t s) {
        const int startNumber = static_cast<int>(s) + 1;
        auto f = [&](const std::vector<double>& x) {
            return evaluator.at(x, "search", startNumber, run.threads, via).criterion;
        };
        evaluator.at(starts[s], "search", startNumber, run.threads, via);
        searches[s] = minimise(f, starts[s], plan.lower, plan.upper, config.optimiser);
    };
    if (via && starts.size() > 1) {
        // A pool of at most kMaxStartThreads takes the starts in order; a
        // thread the system cannot give leaves its share to the others.
        std::vector<std::exception_ptr> errors(starts.size());
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};  // no new start after a failure
        auto work = [&] {
            for (std::size_t s = next++; s < starts.size() && !failed; s = next++) {
                try {
                    search(s);
                } catch (...) {
                    errors[s] = std::current_exception();
                    failed = true;
                }
            }
        };
        std::vector<std::thread> pool;
        const std::size_t wanted = std::min<std::size_t>(starts.size(), kMaxStartThreads);
        try {
            for (std::size_t w = 1; w < wanted; ++w) pool.emplace_back(work);
        } catch (const std::system_error&) {
        }
        work();
        for (std::thread& t : pool) t.join();
        for (const std::exception_ptr& e : errors)
            if (e) std::rethrow_exception(e);
    } else {
        for (std::size_t s = 0; s < starts.size(); ++s) search(s);
    }
    for (std::size_t s = 0; s < starts.size(); ++s)
        if (s == 0 || searches[s].value < searches[r.bestStart - 1].value) {
            r.estimate = searches[s].x;
            r.bestStart = static_cast<int>(s) + 1;
            r.stopReason = searches[s].stopReason;
        }
    PointResult at = evaluator.at(r.estimate, "search", r.bestStart, run.threads);
    if (config.gaussNewton > 0 && !std::isinf(at.criterion)) {
        // Gauss-Newton from the search's best point; its runs are logged as
        // "refine", each batch through the batch runner (across ranks).
        auto scored = [&targets](const PointResult& p) {
            MomentPoint m;
            if (p.evaluation.status == 0 && !std::isinf(p.criterion)) {
                m.deviation = deviations(targets, p.evaluation.moments);
                m.criterion = p.criterion;
            }
            return m;
        };
        const MomentBatch batch = [&](const std::vector<std::vector<double>>& points) {
            std::vector<MomentPoint> out;
            for (const PointResult& p : evaluator.atAll(points, "refine", run.threads)) out.push_back(scored(p));
            return out;
        };
        GaussNewtonSettings gn;
        gn.maxIterations = config.gaussNewton;
        gn.jacobianStep = config.jacobianStep;
        gn.xtolRel = config.optimiser.xtolRel;
        const GaussNewtonResult refined =
            gaussNewton(batch, r.estimate, scored(at), plan.lower, plan.upper, targets.weights, gn);
        r.gaussNewtonIterations = refined.iterations;
        r.gaussNewtonMoves = refined.moves;
        r.gaussNewtonStop = refined.stopReason;
        if (refined.x != r.estimate) {
            r.estimate = refined.x;
            at = evaluator.at(r.estimate, "refine", 0, run.threads);
        }
    }
    r.criterion = at.criterion;
    r.fitted = targetMoments(targets, at.evaluation);
    if (r.fitted.empty() || std::isinf(r.criterion))
        throw InputError(config.file + ": every point of the search failed; the last: " + at.evaluation.message);

    r.steps = differenceSteps(r.estimate, config.jacobianStep);
    const std::vector<std::vector<double>> points = jacobianPoints(r.estimate, r.steps);
    const std::vector<PointResult> results = evaluator.atAll(points, "jacobian", run.threads);
    std::vector<std::vector<double>> moments;
    for (const PointResult& p : results) moments.push_back(targetMoments(targets, p.evaluation));
    const DenseMatrix g = jacobianFromPoints(points, moments, static_cast<int>(targets.names.size()));
    std::vector<double> deviation(targets.names.size());
    for (std::size_t j = 0; j < deviation.size(); ++j) deviation[j] = r.fitted[j] - targets.data[j];
    // With the data's full covariance, the simulation's own at the estimate:
    // the two samples' near-singular directions are not the same, so c Omega
    // would understate the deviations' covariance there.
    DenseMatrix simulatedOmega;
    if (r.fullCovariance) {
        const std::vector<double> all = runner.simulatedCovarianceAt(r.names, r.estimate, run.threads);
        const std::size_t n = runner.momentNames().size(), m = targets.names.size();
        bool usable = all.size() == n * n;
        if (usable) {
            simulatedOmega = DenseMatrix(static_cast<int>(m), static_cast<int>(m));
            for (std::size_t a = 0; a < m; ++a)
                for (std::size_t b = 0; b < m; ++b) {
                    const double v = all[targets.runIndex[a] * n + targets.runIndex[b]];
                    usable = usable && std::isfinite(v);
                    simulatedOmega(static_cast<int>(a), static_cast<int>(b)) = v;
                }
        }
        if (usable) {
            r.simulatedCovariance = true;
        } else if (runner.simulatedPeople() > 0 && all.size() > 0) {
            run.warn("the simulated moments' covariance at the estimate has empty pairs: the standard errors scale "
                     "the data's covariance by the simulation correction instead");
        }
    }
    r.inference = inferenceAt(g, targets.weights, targets.covariance, deviation, config.dataPeople,
                              r.simulatedPeople, exactOptimal, r.simulatedCovariance ? &simulatedOmega : nullptr);
    r.targets = std::move(plan.targets);
    r.diagnostics = diagnosticsOf(r, g);

    r.evaluations = evaluator.logged();
    r.runs = evaluator.runs();
    r.replayed = evaluator.replayed();
    r.failed = evaluator.failed();
    return r;
}

}  // namespace kestrune::estimate
