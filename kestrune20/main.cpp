// kestrune20: solves and simulates the life-cycle model of single retirees
// with exogenous medical costs and a random return on savings.
#include <cstdio>
#include <memory>

#include "common/errors.h"
#include "common/run_frame.h"
#include "common/termination.h"
#include "common/tax_bequest.h"
#include "kestrune20/grids.h"
#include "kestrune20/inputs.h"
#include "kestrune20/parameters.h"
#include "kestrune20/preferences.h"
#include "kestrune20/profiles.h"
#include "kestrune20/results.h"
#include "kestrune20/shocks.h"
#include "kestrune20/simulation.h"
#include "kestrune20/solver.h"

using namespace kestrune20;

namespace {

// Carries one run from its options to its output files. A single heap-allocated model passes
// through every phase, and each phase relies on what the earlier ones stored in it. Failures leave
// as exceptions for the guard in main; a false result from parseRunOptions ends the run with exit
// code 0 before any input is read.
int run(int argc, char** argv) {
    kestrune::RunOptions options;
    if (!kestrune::parseRunOptions(argc, argv, "kestrune20",
                                   "kestrune20: solves and simulates the model of single retirees with "
                                   "exogenous medical costs and a random return on savings.",
                                   options))
        return 0;
    if (options.solver != kestrune::SolverKind::exact)  // until its continuous solver is built in
        throw kestrune::InputError("--solver continuous is not available in this build");
    const kestrune::Progress progress(options.progress);
    const long long start = kestrune::processMilliseconds();
    auto model = std::make_unique<Model>();

    // Every input is read and checked before anything is solved.
    const ModelInputs in = readModelInputs(options.iofilesPath);
    // Has to sit between the two reads: readSimulationInputs checks its lengths against numSim and
    // numSimPeriods, which stay 0 until this call.
    unpackParameters(*model, in);
    SimulationInputs sim = readSimulationInputs(options.iofilesPath, model->par);
    checkSimulatedIndividuals(sim, model->par, options.iofilesPath);
    requireWritableDirectory(options.iofilesPath);

    // The grids precede the profiles because buildProfiles evaluates every profile at the income
    // points in incomeA.
    makeGrids(*model);
    writeGridFiles(*model, options.outputPath);
    buildProfiles(*model, in);
    writeParameterFile(*model, options.outputPath);
    makeShocks(*model);
    buildUtilityTable(*model);
    buildBequestTable(*model);
    // Must follow buildProfiles, which sets the rates to 0 when switchTax is 0. Computed earlier,
    // the bases would still reflect the original rates.
    kestrune::taxBracketBases(model->tax.thresholds, model->tax.rates, model->tax.bases);
    solvePolicies(*model, 0, kCashPoints, progress);
    std::fputs("Finished with decision rules for singles \n ", stdout);

    SimulatedPanels panels = makeSimulatedPanels(model->par, sim);
    // Runs before simulate, which is handed the same array. The count includes period 0, so 10
    // simulated periods take 11 values.
    makeReturns(*model, sim.rorshk.data.data(), model->par.numSimPeriods + 1);
    std::fputs("simulation starts\n", stdout);
    progress("kestrune20: simulating %d individuals\n", model->par.numSim);
    simulate(*model, sim, sim.rorshk.data.data(), panels, 0, model->par.numSim);

    writeTextResults(*model, panels, sim, options.outputPath, progress);
    writePanels(panels, options.iofilesPath, progress);
    std::fputs(kestrune::elapsedMessage(kestrune::processMilliseconds() - start).c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    kestrune::installTermination("kestrune20", kestrune::kRuntimeExitReason);
    return kestrune::runGuarded("kestrune20", [&] { return run(argc, argv); });
}
