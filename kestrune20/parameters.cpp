#include "kestrune20/parameters.h"

#include <climits>
#include <cmath>

#include "formats/text_writer.h"
#include "formats/whole_number.h"

namespace kestrune20 {

namespace {

int whole(double v) { return kestrune::wholeNumber(v).value(); }

}  // namespace

void unpackParameters(Model& model, const double* prefvec, const double* asstvec, const double* medexvec,
                      const double* simvec, const double* agevec, const double* swchvec) {
    Parameters& p = model.par;
    p.delta = prefvec[0];
    p.beta = prefvec[1];
    p.nu = prefvec[2];
    p.eMin = asstvec[0];
    p.tauBeq = asstvec[1];
    p.exBeq = asstvec[2];
    p.mu_r = asstvec[3];
    p.sigma_r = asstvec[4];
    p.rhoHC = medexvec[0];
    p.sigma_epsilon = std::sqrt(medexvec[2]);  // the file holds variances
    p.sigma_xi = std::sqrt(medexvec[3]);

    p.numSim = whole(simvec[0]);
    p.numSimPeriods = whole(simvec[1]);
    p.ageMin = whole(agevec[0]);
    p.periodCount = whole(agevec[2]);
    p.switchMor = whole(swchvec[0]);
    p.switchBeta = whole(swchvec[1]);
    p.switchY = whole(swchvec[2]);
    p.switchPrefShifter = whole(swchvec[3]);
    p.switchTax = whole(swchvec[4]);
    p.switchZeta = whole(swchvec[5]);
    p.switchXi = whole(swchvec[6]);
    p.switchRor = whole(swchvec[7]);
    p.switchBeq = whole(swchvec[8]);
    p.switchUnused = whole(swchvec[9]);

    if (p.switchBeta == 1) p.beta = 1;
    p.phi0 = static_cast<double>(p.switchBeq) * prefvec[3];
    p.K0 = prefvec[4];

    model.beq.nu = p.nu;
    model.beq.phi0 = p.phi0;
    model.beq.K0 = p.K0;
    model.beq.exBeq = p.exBeq;
    model.beq.tauBeq = p.tauBeq;
}

void writeParameterFile(const Model& model, const kestrune::RunOutput& output, kestrune::SolverKind solver) {
    const Parameters& p = model.par;
    const auto file = output.text("parameter.txt");
    kestrune::TextWriter& out = *file;
    out.printf("%5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %10d\n %10d\n %5.2lf\n "
               "%5.2lf\n %5.2f\n %5.2f\n %5.2f\n %5.2f\n",
               kIncomePoints, kPeriods, kHealthStates, 2, kZetaNodes, kXiNodes, kFirstSegmentPoints, kCashPoints,
               kFirstSegmentPoints, kConsumptionPoints, 2, static_cast<int>(kCashBreak1),
               static_cast<int>(kCashBreak2), p.eMin, p.delta, p.beta, p.nu, p.phi0, p.K0);
    out.text(kestrune::solverEchoLine(solver));  // a last line naming a solver other than the default
    out.commit();
}

void unpackParameters(Model& model, const ModelInputs& in) {
    unpackParameters(model, in.prefvec.data.data(), in.asstvec.data.data(), in.medexvec.data.data(),
                     in.simvec.data.data(), in.agevec.data.data(), in.swchvec.data.data());
}

}  // namespace kestrune20
