/*
 * Reads the base inputs through the kestrune20 traits and hands them to the shared runner with
 * solver and groups.
 */
#include "estimate/kestrune20_runner.h"

namespace kestrune::estimate {

std::unique_ptr<Kestrune20Runner> makeKestrune20Runner(const std::string& inputs, SolverKind solver,
                                                       const MomentGroups& groups) {
    return std::make_unique<Kestrune20Runner>(loadBaseInputs<Kestrune20Model>(inputs), solver, groups);
}

}  // namespace kestrune::estimate
