#include "estimate/kestrune45_runner.h"

#include <cmath>

namespace kestrune::estimate {

Kestrune45Model::Kernels Kestrune45Model::kernels(SolverKind solver) {
    return solver == SolverKind::continuous ? kestrune45::continuousKernels() : kestrune45::fastKernels();
}

std::vector<std::string> Kestrune45Model::momentNames(const MomentGroups&) { return {}; }

RunMoments Kestrune45Model::moments(const Inputs&, const Results&, const MomentGroups&) { return {}; }

long long Kestrune45Model::simulatedPeople(const Inputs& in) {
    const long long numSim = static_cast<long long>(std::floor(in.model.simvec.data.at(0) + 0.0001));
    long long people = 0;
    for (long long i = 0; i < numSim; ++i) {
        const double status = in.sample.marstatsimptr.data.at(i);
        people += status == 1 || status == 2;
    }
    return people;
}

std::unique_ptr<Kestrune45Runner> makeKestrune45Runner(const std::string& inputs, SolverKind solver,
                                                       const MomentGroups& groups) {
    return std::make_unique<Kestrune45Runner>(loadBaseInputs<Kestrune45Model>(inputs), solver, groups);
}

}  // namespace kestrune::estimate
