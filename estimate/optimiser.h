// Bounded minimisation by NLopt's derivative-free local algorithms, and the
// starting points of a multi-start.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestrune::estimate {

enum class Algorithm { bobyqa, neldermead, sbplx };

// "bobyqa", "neldermead", "sbplx".
const char* algorithmName(Algorithm a);

struct OptimiserSettings {
    Algorithm algorithm = Algorithm::bobyqa;
    int maxEvaluations = 300;  // of one start
    double xtolRel = 1e-5;
};

struct OptimiserResult {
    std::vector<double> x;
    double value = 0;
    int evaluations = 0;     // calls of the objective
    std::string stopReason;  // "xtol_rel reached", "max_evaluations reached", ...
};

// The objective: +infinity (HUGE_VAL) marks a point the model refuses; the
// optimiser sees it as 1e30.
using Objective = std::function<double(const std::vector<double>&)>;

// Minimises f from `start` within [lower, upper], with an initial step of a
// tenth of each bound's width. Deterministic: the same objective gives the
// same path. An exception thrown by f ends the search and is rethrown.
OptimiserResult minimise(const Objective& f, const std::vector<double>& start, const std::vector<double>& lower,
                         const std::vector<double>& upper, const OptimiserSettings& settings);

// The starts of a multi-start: `start` first, then Sobol points 1, 2, ...
// (the origin left out) mapped into the bounds, lower + u (upper - lower).
std::vector<std::vector<double>> startingPoints(const std::vector<double>& start, const std::vector<double>& lower,
                                                const std::vector<double>& upper, int starts);

}  // namespace kestrune::estimate
