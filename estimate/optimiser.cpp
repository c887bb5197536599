/*
 * Hands a bounded minimisation to NLopt and returns the best point the objective gave, not the
 * point NLopt ends on. NLopt sees the objective through callObjective, which counts calls,
 * remembers the lowest value and parks an exception in a Context that minimise keeps on its stack
 * for one search. When NLopt returns or throws, minimise reads that Context to build the result or
 * to rethrow. startingPoints is separate: it spreads the starts that a caller can pass to minimise
 * one by one.
 */
#include "estimate/optimiser.h"

#include <nlopt.hpp>

#include <cmath>
#include <exception>

#include "estimate/sobol.h"

namespace kestrune::estimate {

namespace {

nlopt::algorithm nloptAlgorithm(Algorithm a) {
    switch (a) {
        case Algorithm::neldermead: return nlopt::LN_NELDERMEAD;
        case Algorithm::sbplx: return nlopt::LN_SBPLX;
        case Algorithm::bobyqa: break;
    }
    return nlopt::LN_BOBYQA;
}

std::string stopReason(nlopt::result r) {
    switch (r) {
        case nlopt::SUCCESS: return "success";
        case nlopt::STOPVAL_REACHED: return "stopval reached";
        case nlopt::FTOL_REACHED: return "ftol reached";
        case nlopt::XTOL_REACHED: return "xtol_rel reached";
        case nlopt::MAXEVAL_REACHED: return "max_evaluations reached";
        case nlopt::MAXTIME_REACHED: return "maxtime reached";
        case nlopt::ROUNDOFF_LIMITED: return "roundoff limited";
        default: return "stopped (NLopt result " + std::to_string(static_cast<int>(r)) + ")";
    }
}

// What NLopt is given for a point the model refuses (or a NaN): a large
// finite value. BOBYQA builds a quadratic model of the values it has seen and
// stops early, at a wrong point, when one of them is infinite; the simplex
// methods only compare values, for which this is as good as infinity.
constexpr double kInfeasibleValue = 1e30;

// State of one search, shared by minimise and the callback through NLopt's data pointer. An empty
// best means that no call of the objective has returned yet.
struct Context {
    const Objective* f = nullptr;
    int evaluations = 0;
    std::exception_ptr error;
    std::vector<double> best;
    double bestValue = HUGE_VAL;
};

double callObjective(unsigned n, const double* x, double*, void* data) {
    auto* c = static_cast<Context*>(data);
    std::vector<double> point(x, x + n);
    ++c->evaluations;
    try {
        const double v = (*c->f)(point);
        // The model's own value is recorded, not the capped one below, so a search whose points
        // are all refused with HUGE_VAL reports infinity, not 1e30.
        if (c->best.empty() || v < c->bestValue) {
            c->best = point;
            c->bestValue = v;
        }
        return std::isnan(v) || v > kInfeasibleValue ? kInfeasibleValue : v;
    } catch (...) {
        // Kept here so that minimise can rethrow the objective's own exception with its type and
        // message; forced_stop merely ends NLopt's search.
        c->error = std::current_exception();
        throw nlopt::forced_stop();
    }
}

}  // namespace

const char* algorithmName(Algorithm a) {
    switch (a) {
        case Algorithm::neldermead: return "neldermead";
        case Algorithm::sbplx: return "sbplx";
        case Algorithm::bobyqa: break;
    }
    return "bobyqa";
}

OptimiserResult minimise(const Objective& f, const std::vector<double>& start, const std::vector<double>& lower,
                         const std::vector<double>& upper, const OptimiserSettings& settings) {
    const unsigned n = static_cast<unsigned>(start.size());
    nlopt::opt opt(nloptAlgorithm(settings.algorithm), n);
    opt.set_lower_bounds(lower);
    opt.set_upper_bounds(upper);
    // NLopt takes zero or a negative number here as no limit on evaluations.
    opt.set_maxeval(settings.maxEvaluations);
    opt.set_xtol_rel(settings.xtolRel);
    std::vector<double> step(n);
    // Scaled by each parameter's own range: bounds 2 and 7 give a first step of 0.5.
    for (unsigned k = 0; k < n; ++k) step[k] = 0.1 * (upper[k] - lower[k]);
    opt.set_initial_step(step);
    Context context;
    context.f = &f;
    opt.set_min_objective(callObjective, &context);

    std::vector<double> x = start;
    double value = HUGE_VAL;
    nlopt::result result;
    try {
        result = opt.optimize(x, value);
    } catch (const nlopt::roundoff_limited&) {
        // NLopt reports this by throwing, but the points seen so far are still good, so it counts
        // as an ordinary stop.
        result = nlopt::ROUNDOFF_LIMITED;
    } catch (const nlopt::forced_stop&) {
        // With no stored error the stop did not come from the objective, and NLopt's own exception
        // goes on to the caller.
        if (context.error) std::rethrow_exception(context.error);
        throw;
    } catch (...) {
        if (context.error) std::rethrow_exception(context.error);
        throw;
    }
    OptimiserResult r;
    // The best point seen is the answer, whatever the algorithm reports last.
    r.x = context.best.empty() ? x : context.best;
    // Chosen by the same test as x, so that point and value belong together.
    r.value = context.best.empty() ? value : context.bestValue;
    r.evaluations = context.evaluations;
    r.stopReason = stopReason(result);
    return r;
}

std::vector<std::vector<double>> startingPoints(const std::vector<double>& start, const std::vector<double>& lower,
                                                const std::vector<double>& upper, int starts) {
    std::vector<std::vector<double>> points{start};
    if (starts <= 1) return points;
    SobolSequence sobol(static_cast<int>(start.size()));
    sobol.next();  // the origin: the lower corner of the bounds
    for (int s = 1; s < starts; ++s) {
        const std::vector<double> u = sobol.next();
        std::vector<double> p(start.size());
        // Each u[k] is a fraction of the range: with bounds 2 and 6, u = 0.25 gives 3.
        for (std::size_t k = 0; k < p.size(); ++k) p[k] = lower[k] + u[k] * (upper[k] - lower[k]);
        points.push_back(p);
    }
    return points;
}

}  // namespace kestrune::estimate
