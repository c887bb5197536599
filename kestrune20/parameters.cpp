/*
 * Turns the raw parameter vectors into the named fields of the model and echoes the main ones to a
 * text file. Unpacking also applies two of the switches, to the discount factor and the bequest
 * weight, and copies the bequest settings to where the library reads them. It therefore has to run
 * before the echo and before any phase that reads the parameters.
 */
#include "kestrune20/parameters.h"

#include <climits>
#include <cmath>

#include "formats/text_writer.h"
#include "formats/whole_number.h"
#include "kestrune20/description.h"

namespace kestrune20 {

void unpackParameters(Model& model, const double* prefvec, const double* asstvec, const double* medexvec,
                      const double* simvec, const double* agevec, const double* swchvec) {
    // Each element by its name in the description, its place found at compile time.
    using namespace described;
    using kestrune::elementIndex;
    Parameters& p = model.par;
    p.delta = prefvec[elementIndex(kPrefvec, "delta")];
    p.beta = prefvec[elementIndex(kPrefvec, "beta")];
    p.nu = prefvec[elementIndex(kPrefvec, "nu")];
    p.eMin = asstvec[elementIndex(kAsstvec, "eMin")];
    p.tauBeq = asstvec[elementIndex(kAsstvec, "tauBeq")];
    p.exBeq = asstvec[elementIndex(kAsstvec, "exBeq")];
    p.mu_r = asstvec[elementIndex(kAsstvec, "mu_r")];
    p.sigma_r = asstvec[elementIndex(kAsstvec, "sigma_r")];
    p.rhoHC = medexvec[elementIndex(kMedexvec, "rhoHC")];
    // Later code works with standard deviations, so a variance of 0.04 is stored as 0.2. A
    // negative variance would become NaN here, and nothing in this function tests for it.
    p.sigma_epsilon = std::sqrt(medexvec[elementIndex(kMedexvec, "sigma_epsilon_sq")]);  // the file holds variances
    p.sigma_xi = std::sqrt(medexvec[elementIndex(kMedexvec, "sigma_xi_sq")]);

    p.numSim = kestrune::storedInt(simvec[elementIndex(kSimvec, "numSim")]);
    p.numSimPeriods = kestrune::storedInt(simvec[elementIndex(kSimvec, "numSimPeriods")]);
    p.ageMin = kestrune::storedInt(agevec[elementIndex(kAgevec, "ageMin")]);
    p.periodCount = kestrune::storedInt(agevec[elementIndex(kAgevec, "numPeriods")]);
    p.switchMor = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchMor")]);
    p.switchBeta = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchBeta")]);
    p.switchY = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchY")]);
    p.switchPrefShifter = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchPrefShifter")]);
    p.switchTax = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchTax")]);
    p.switchZeta = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchZeta")]);
    p.switchXi = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchXi")]);
    p.switchRor = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchRor")]);
    p.switchBeq = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchBeq")]);
    p.switchUnused = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "unusedSwitch9")]);

    // Only the value 1 overrides the file's discount factor; with any other value the one read
    // above stands.
    if (p.switchBeta == 1) p.beta = 1;
    // The switch is a multiplier, not a test: 0 removes the bequest motive, 1 keeps the file's
    // weight, and 2 would double it.
    p.phi0 = static_cast<double>(p.switchBeq) * prefvec[elementIndex(kPrefvec, "bequestWeight")];
    p.K0 = prefvec[elementIndex(kPrefvec, "K0")];

    // These are copies, taken once phi0 is final. A later change to par does not reach them, so
    // both places must be updated together.
    model.beq.nu = p.nu;
    model.beq.phi0 = p.phi0;
    model.beq.K0 = p.K0;
    model.beq.exBeq = p.exBeq;
    model.beq.tauBeq = p.tauBeq;
}

void writeParameterFile(const Model& model, const kestrune::RunOutput& output, kestrune::SolverKind solver) {
    const Parameters& p = model.par;
    const auto file = output.text(textOutput("parameter.txt"));
    kestrune::TextWriter& out = *file;
    // The format takes 13 integers and then 6 doubles, matched to the arguments by position alone;
    // the cash breaks are cast because they are stored as doubles. The preference values are those
    // in effect after the switches, so switchBeta of 1 prints beta as 1.00, and two decimals are
    // too few to recover the inputs.
    out.printf("%5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %5d\n %10d\n %10d\n %5.2lf\n "
               "%5.2lf\n %5.2f\n %5.2f\n %5.2f\n %5.2f\n",
               kIncomePoints, kPeriods, kHealthStates, 2, kZetaNodes, kXiNodes, kFirstSegmentPoints, kCashPoints,
               kFirstSegmentPoints, kConsumptionPoints, 2, static_cast<int>(kCashBreak1),
               static_cast<int>(kCashBreak2), p.eMin, p.delta, p.beta, p.nu, p.phi0, p.K0);
    out.text(kestrune::solverEchoLine(solver));  // a last line naming a solver other than the default
    out.commit();
}

// All six arguments have the same pointer type, so a swapped pair would still compile; keep them
// in the order of the declaration.
void unpackParameters(Model& model, const ModelInputs& in) {
    unpackParameters(model, in.prefvec.data.data(), in.asstvec.data.data(), in.medexvec.data.data(),
                     in.simvec.data.data(), in.agevec.data.data(), in.swchvec.data.data());
}

}  // namespace kestrune20
