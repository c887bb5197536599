// The search: a derivative-free bounded minimisation of the criterion from
// each start of a multi-start, and the best of their end points.
#pragma once

#include <string>
#include <vector>

#include "estimate/estimation.h"

namespace kestrune::estimate {

struct SearchResult {
    std::vector<double> estimate;  // the best start's end point
    PointResult at;                // the result there
    int bestStart = 1;             // 1, 2, ...
    std::string stopReason;        // of the best start
};

// Minimises the evaluator's criterion from each of `starts` within the
// parameters' bounds, each start's points logged under `phase` with its
// number. With a start runner (run.starts) the starts' searches go on at
// once, their runs through it; either way each start's path is its own, so
// the best point (the first of equal values) is the same.
SearchResult searchFromStarts(const std::vector<std::vector<double>>& starts, const ParameterSet& parameters,
                              const OptimiserSettings& settings, Evaluator& evaluator, const EstimationRun& run,
                              const std::string& phase);

}  // namespace kestrune::estimate
