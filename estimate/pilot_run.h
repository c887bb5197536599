// The estimation's first phase: one run at the first start, before any
// search, whose cells decide which moments stay (min_cell); then the moment
// set is cleaned and the criterion's weight set over the moments that stay.
#pragma once

#include <string>

#include "estimate/estimation.h"

namespace kestrune::estimate {

struct PilotResult {
    MomentSetReport momentSet;   // what the cleaning of the moment set did
    std::string weighting;       // the summary's line on W
    bool exactOptimal = false;   // W is Omega's plain inverse (the usual J test holds)
};

// Runs the pilot at plan.parameters.start (not logged: the search logs it),
// drops the targets whose cells are below min_cell, cleans the moment set
// and sets the weight, all in plan.targets. Throws InputError when the run
// at the start fails or no moment is left.
PilotResult pilotRun(const EstimationConfig& config, EstimationPlan& plan, Evaluator& evaluator,
                     const EstimationRun& run);

}  // namespace kestrune::estimate
