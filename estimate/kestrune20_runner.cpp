#include "estimate/kestrune20_runner.h"

#include <cmath>

namespace kestrune::estimate {

Kestrune20Model::Kernels Kestrune20Model::kernels(SolverKind solver) {
    return solver == SolverKind::continuous ? kestrune20::continuousKernels() : kestrune20::fastKernels();
}

std::vector<std::string> Kestrune20Model::momentNames(const MomentGroups&) { return {}; }

RunMoments Kestrune20Model::moments(const Inputs&, const Results&, const MomentGroups&) { return {}; }

long long Kestrune20Model::simulatedPeople(const Inputs& in) {
    const long long numSim = static_cast<long long>(std::floor(in.model.simvec.data.at(0) + 0.0001));
    long long people = 0;
    for (long long i = 0; i < numSim; ++i) {
        const double status = in.sample.mstatsim.data.at(i);
        people += status == 1 || status == 2;
    }
    return people;
}

std::unique_ptr<Kestrune20Runner> makeKestrune20Runner(const std::string& inputs, SolverKind solver,
                                                       const MomentGroups& groups) {
    return std::make_unique<Kestrune20Runner>(loadBaseInputs<Kestrune20Model>(inputs), solver, groups);
}

}  // namespace kestrune::estimate
