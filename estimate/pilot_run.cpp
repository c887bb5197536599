/*
 * Prunes plan.targets in place by the cells of one run at the start values; each later step works
 * on what the step before left.
 */
#include "estimate/pilot_run.h"

#include "base/errors.h"

namespace kestrune::estimate {

PilotResult pilotRun(const EstimationConfig& config, EstimationPlan& plan, Evaluator& evaluator,
                     const EstimationRun& run) {
    const Evaluation pilot = evaluator.peek(plan.parameters.start, run.threads);
    if (pilot.status != 0)
        throw InputError(config.file + ": the run at the start fails (status " + std::to_string(pilot.status) +
                         "): " + pilot.message);
    // Must come before the cleaning and the weights: a target dropped later would still have
    // shaped both.
    dropSmallCells(plan.targets, pilot.cells, config.minCell, run.warn);
    if (plan.targets.names.empty())
        throw InputError(config.data + ": no moment left to match (every cell is below min_cell)");
    PilotResult r;
    r.momentSet = cleanMomentSet(plan.targets, config.keepCollinear);
    r.weighting = setWeights(plan.targets, config.weighting, r.exactOptimal);
    return r;
}

}  // namespace kestrune::estimate
