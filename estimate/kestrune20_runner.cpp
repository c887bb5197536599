/*
 * Chooses the kernels for kestrune20 and builds its runner, the base inputs being loaded once at
 * construction.
 */
#include "estimate/kestrune20_runner.h"

namespace kestrune::estimate {

Kestrune20Model::Kernels Kestrune20Model::kernels(SolverKind solver) {
    // SolverKind::exact, like anything but continuous, gets the fast kernels.
    return solver == SolverKind::continuous ? kestrune20::continuousKernels() : kestrune20::fastKernels();
}

std::unique_ptr<Kestrune20Runner> makeKestrune20Runner(const std::string& inputs, SolverKind solver,
                                                       const MomentGroups& groups) {
    return std::make_unique<Kestrune20Runner>(loadBaseInputs<Kestrune20Model>(inputs), solver, groups);
}

}  // namespace kestrune::estimate
