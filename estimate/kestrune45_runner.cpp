/*
 * Loads the base inputs by the kestrune45 traits and gives them to the shared runner with solver
 * and groups.
 */
#include "estimate/kestrune45_runner.h"

namespace kestrune::estimate {

std::unique_ptr<Kestrune45Runner> makeKestrune45Runner(const std::string& inputs, SolverKind solver,
                                                       const MomentGroups& groups) {
    return std::make_unique<Kestrune45Runner>(loadBaseInputs<Kestrune45Model>(inputs), solver, groups);
}

}  // namespace kestrune::estimate
