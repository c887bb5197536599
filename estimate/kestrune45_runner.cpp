/*
 * Chooses the kernels for kestrune45 and builds its runner, the base inputs being loaded once at
 * construction.
 */
#include "estimate/kestrune45_runner.h"

namespace kestrune::estimate {

Kestrune45Model::Kernels Kestrune45Model::kernels(SolverKind solver) {
    // SolverKind::exact, like anything but continuous, gets the fast kernels.
    return solver == SolverKind::continuous ? kestrune45::continuousKernels() : kestrune45::fastKernels();
}

std::unique_ptr<Kestrune45Runner> makeKestrune45Runner(const std::string& inputs, SolverKind solver,
                                                       const MomentGroups& groups) {
    return std::make_unique<Kestrune45Runner>(loadBaseInputs<Kestrune45Model>(inputs), solver, groups);
}

}  // namespace kestrune::estimate
