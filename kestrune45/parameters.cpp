/*
 * Turns the raw parameter vectors into the named fields of Model and writes them back out as text.
 * unpackParameters copies and converts each element, derives a few values from them and hands the
 * bequest settings on to model.beq; the two writers then only read the model. The vectors should
 * have passed the input checks first, since nothing here tests a length or a range.
 */
#include "kestrune45/parameters.h"

#include <climits>
#include <cmath>

#include "formats/whole_number.h"
#include "kestrune45/description.h"
#include "kestrune45/preferences.h"

namespace kestrune45 {

namespace {

// Converting a double outside the int range is undefined, so such values become INT_MIN. The test
// is written as a negated "in range" because NaN fails both comparisons and so lands here too.
int toIntOrSentinel(double v) {
    if (!(v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX))) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

// Drops the fraction before the range test: 2.9 gives 2, -1.7 gives -1, and 2147483647.5 still
// fits as 2147483647.
int truncToInt(double v) { return toIntOrSentinel(std::trunc(v)); }

// The pointers carry no lengths, so each vector must be at least as long as its description. The
// result is 1 in every case and tells the caller nothing about success.
int unpackParameters(Model& model, const double* prefvec, const double* asstvec, const double* medexvec,
                     const double* simvec, const double* agevec, const double* swchvec) {
    // Each element by its name in the description, its place found at compile time.
    using namespace described;
    using kestrune::elementIndex;
    Parameters& p = model.par;
    p.delta = prefvec[elementIndex(kPrefvec, "delta")];
    p.beta = prefvec[elementIndex(kPrefvec, "beta")];
    p.nu = prefvec[elementIndex(kPrefvec, "nu")];
    p.omega = prefvec[elementIndex(kPrefvec, "omega")];
    p.nuOverOmega = p.nu / p.omega;

    p.eMin = asstvec[elementIndex(kAsstvec, "eMin")];
    // getUtility receives p itself, so the preference fields above have to be set before this
    // call. The floor is the utility of eMin in both goods.
    p.uFloor = getUtility(p, p.eMin, p.eMin, 1);
    // The root of the square is the absolute value: a floor of -3 gives 3.
    p.uFloorAbs = std::sqrt(p.uFloor * p.uFloor);

    p.tauBeq = asstvec[elementIndex(kAsstvec, "tauBeq")];
    p.exBeq = asstvec[elementIndex(kAsstvec, "exBeq")];
    p.mu_r = asstvec[elementIndex(kAsstvec, "mu_r")];
    p.rhoHC = medexvec[elementIndex(kMedexvec, "rhoHC")];
    // A variance of 0.04 becomes a standard deviation of 0.2. A negative one would give NaN, which
    // is why checkParameterDomains refuses it beforehand.
    p.sigma_epsilon = std::sqrt(medexvec[elementIndex(kMedexvec, "sigma_epsilon_sq")]);  // the file holds variances
    p.sigma_xi = std::sqrt(medexvec[elementIndex(kMedexvec, "sigma_xi_sq")]);

    p.numSim = kestrune::storedInt(simvec[elementIndex(kSimvec, "numSim")]);
    p.numSimPeriods = kestrune::storedInt(simvec[elementIndex(kSimvec, "numSimPeriods")]);
    p.ageMin = kestrune::storedInt(agevec[elementIndex(kAgevec, "ageMin")]);
    p.switchMor = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchMor")]);
    p.switchBeta = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchBeta")]);
    p.switchY = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchY")]);
    p.switchPrefShifter = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchPrefShifter")]);
    p.switchTax = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchTax")]);
    p.switchZeta = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchZeta")]);
    p.switchXi = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchXi")]);
    p.switchBeq = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchBeq")]);
    p.switchFloor = kestrune::storedInt(swchvec[elementIndex(kSwchvec, "switchFloor")]);
    // Kept as a double, unlike the switches above, so a value such as 0.75 survives.
    p.switchCMin = swchvec[elementIndex(kSwchvec, "switchCMin")];

    // Overrides the beta read from the file, so it must come after that assignment. Other switch
    // values leave the file's beta in place.
    if (p.switchBeta == 1) p.beta = 1;
    // The switch is a factor: 0 removes the bequest weight and 1 keeps it as given.
    p.phi0 = static_cast<double>(p.switchBeq) * prefvec[elementIndex(kPrefvec, "bequestWeight")];
    p.K0 = prefvec[elementIndex(kPrefvec, "K0")];

    // These are copies, made once phi0 and K0 are final. A later change to model.par does not
    // reach model.beq.
    model.beq.nu = p.nu;
    model.beq.phi0 = p.phi0;
    model.beq.K0 = p.K0;
    model.beq.exBeq = p.exBeq;
    model.beq.tauBeq = p.tauBeq;
    return 1;
}

void writeParameterLog(const Model& model, kestrune::TextWriter& logFile) {
    const Parameters& p = model.par;
    logFile.printf(
        "delta: %f\nbeta: %f\nnu: %f\nomega: %f\neMin: %f\ntauBeq: %f\nexBeq: %f\nmu_r: %f\nrhoHC: %f\n"
        "sigma_epsilon: %f\nsigma_xi: %f\nphi0: %f\nK0: %f\n",
        p.delta, p.beta, p.nu, p.omega, p.eMin, p.tauBeq, p.exBeq, p.mu_r, p.rhoHC, p.sigma_epsilon,
        p.sigma_xi, p.phi0, p.K0);
    logFile.printf("switchMor: %d\nswitchBeta: %d\nswitchY: %d\nswitchPrefShifter: %d\nswitchTax: %d\n",
                   p.switchMor, p.switchBeta, p.switchY, p.switchPrefShifter, p.switchTax);
    logFile.printf("switchZeta: %d\nswitchXi: %d\nswitchBeq: %d\n", p.switchZeta, p.switchXi, p.switchBeq);
    logFile.printf("switchCMin: %f\nswitchCMin: %f\n", p.switchCMin, p.switchCMin);
    // %d needs an int, so the real multiplier is truncated here; 0.75 is logged as 0.
    logFile.printf("switchFloor: %d\nswitchCMin: %d\n", p.switchFloor, truncToInt(p.switchCMin));
}

// Writes six dimensions, eight parameters and a solver line, without labels. A reader can tell the
// values apart only by position, so the order of the arguments is the file's format.
void writeParameterEcho(const Model& model, const kestrune::RunOutput& output, kestrune::SolverKind solver) {
    const Parameters& p = model.par;
    const auto file = output.text(textOutput("parameter.txt"));
    kestrune::TextWriter& out = *file;
    out.printf("%5d\n %5d\n %5d\n %5d\n %5d\n %5d\n  %10.8f\n %10.8f\n %10.8f\n %10.8f\n %10.8f\n %10.8f\n %10.8f\n"
               " %10.8f\n",
               kIncomePoints, kAges, kHealthStates, kZetaNodes, kXiNodes, kAssetPoints, p.eMin, p.delta, p.beta,
               p.nu, p.omega, p.phi0, p.K0, p.mu_r);
    out.text(kestrune::solverEchoLine(solver));
    out.commit();
}

// Passes six of the sixteen matrices in the parameter order of the overload above. All six are
// plain double pointers, so a swapped pair would still compile.
int unpackParameters(Model& model, const ModelInputs& in) {
    return unpackParameters(model, in.prefvec.data.data(), in.asstvec.data.data(), in.medexvec.data.data(),
                            in.simvec.data.data(), in.agevec.data.data(), in.swchvec.data.data());
}

}  // namespace kestrune45
