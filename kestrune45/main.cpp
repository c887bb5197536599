// kestrune45: solves and simulates the life-cycle model of saving by single
// retirees in which medical spending is chosen together with consumption.
#include <cstdio>
#include <string>

#include "common/accuracy.h"
#include "common/interp.h"
#include "common/matrix_file.h"
#include "common/run_frame.h"
#include "common/termination.h"
#include "common/tax_bequest.h"
#include "common/text_writer.h"
#include "kestrune45/continuous_solver.h"
#include "kestrune45/euler_errors.h"
#include "kestrune45/grids.h"
#include "kestrune45/inputs.h"
#include "kestrune45/model.h"
#include "kestrune45/parameters.h"
#include "kestrune45/profiles.h"
#include "kestrune45/results.h"
#include "kestrune45/shocks.h"
#include "kestrune45/simulation.h"
#include "kestrune45/solver.h"

using namespace kestrune45;

namespace {

// The matrix is empty when numSim is 0, and the diagnostics still need a number to print.
double firstOrZero(const kestrune::Matrix& m) { return m.data.empty() ? 0.0 : m.data[0]; }

// Runs the phases in a fixed order: read and check, unpack, build tables, solve, simulate, write.
// Each phase reads what earlier ones left in model, so a step can move only if its inputs are
// already filled.
int run(int argc, char** argv) {
    kestrune::RunOptions options;
    // A false result ends the program with status 0 before an input is read or an output opened.
    if (!kestrune::parseRunOptions(argc, argv, "kestrune45",
                                   "kestrune45: solve and simulate the life-cycle model of saving by single "
                                   "retirees with chosen medical spending",
                                   options))
        return 0;
    const std::string& io = options.iofilesPath;
    const std::string& outDir = options.outputPath;
    auto outFile = [&](const char* name) { return kestrune::joinPath(outDir, name); };
    const kestrune::Progress progress(options.progress);

    // The result is not kept; the call comes first so that a problem with the job file stops the
    // run before the output writers exist.
    readJobNumber(io);
    const long long startMs = kestrune::processMilliseconds();
    const int rank = 1;

    // The three writers stay open through the run because later phases add to them, and they are
    // committed together at the end.
    kestrune::TextWriter logFile(outFile("c_logoutput.txt"));
    kestrune::TextWriter timeStamp(outFile("timeStamp.txt"));
    kestrune::TextWriter errorFile(outFile("erroroutput.txt"));
    timeStamp.printf("ID: %f\n", static_cast<double>(startMs));

    // Every input, the sample's included, is read and checked before solving.
    const ModelInputs in = loadModelInputs(io);
    // The sample files can be sized only from the simvec just loaded, hence the order of these
    // three lines.
    const SampleSize size = sampleSize(io, in);
    SampleInputs sample = loadSampleInputs(io, size);

    Model model;
    unpackParameters(model, in, logFile);
    const int numSim = model.par.numSim, numSimPeriods = model.par.numSimPeriods;
    // Gives a history matrix row pointers, one row per period with numSim entries each, and one
    // row more than numSimPeriods. With numSim 3, row 1 starts at value 3. The pointers lead into
    // sample's own storage, so sample must outlive sim and its matrices must not be resized.
    auto view = [&](kestrune::Matrix& m) { return kestrune::rowPointers(m.data.data(), numSimPeriods + 1, numSim); };
    // Filled by position: the four initial conditions first, then the five histories. Most are
    // plain double pointers or row tables, so the compiler would not notice two of them swapped.
    SimulationInputs sim{sample.ztacdfsim96.data.data(), sample.pisim96.data.data(), sample.agesim96.data.data(),
                         sample.asim96.data.data(),      view(sample.healsimh),      view(sample.healsimw),
                         view(sample.marstatsimptr),     view(sample.xicdfsim),      view(sample.epscdfsim)};
    const int iSimmin = 0, iSimmax = numSim;
    // Comes before the check, so that checkSimulationInputs sees the statuses as prepared. Both
    // run ahead of the solver, and a bad sample ends the run before the long work.
    prepareStatuses(model, sim, iSimmin, iSimmax);
    checkSimulationInputs(model, sim, iSimmin, iSimmax);

    makeGrids(model, 2.0, outDir, logFile);
    const bool continuous = options.solver == kestrune::SolverKind::continuous;
    if (continuous) logFile.printf("solver: %s\n", kestrune::solverName(options.solver));
    buildProfiles(model, in, errorFile);
    writeParameterEcho(model, outFile("parameter.txt"), options.solver);
    makeShocks(model, outDir);
    prepareSolverTables(model);

    // The rule tables have no storage until this call, and both solvers need it. Each holds
    // 8,448,000 doubles, 67.6 MB, so five take about 338 MB; waiting until here spares that memory
    // when an input is refused.
    model.allocateRules();
    // Both branches cover the whole asset grid, 0 to kAssetPoints. Only the continuous solver is
    // followed by the Euler-error report, which needs the finished rules.
    if (continuous) {
        solvePoliciesContinuous(model, 0, kAssetPoints, rank, progress);
        kestrune::writeAccuracyReport(outFile("accuracy.txt"), "kestrune45, continuous solver: Euler-equation errors",
                                      eulerErrors(model));
    } else {
        solvePolicies(model, 0, kAssetPoints, rank, progress);
    }
    std::printf("Finished with decision rules for singles (rank==%d).\n", rank);

    SimulationPanels panels = makePanels(numSim, numSimPeriods);
    std::printf("simulation starts for rank=%d\n", rank);
    // Reads the decision rules, so it must follow the solver; its results go into panels, which
    // the writing steps below use.
    simulate(model, sim, panels, iSimmin, iSimmax, rank, progress);
    std::printf("Simulation ends for rank=%d\n", rank);

    const double status00 = firstOrZero(sample.marstatsimptr);
    // Prints the first marital status twice, from the loaded matrix and through the row pointers.
    // The second is guarded because with numSim 0 there is no first entry to read.
    auto diagnostics = [&] {
        std::printf("marstatsimptr.data[0] is %f\n", status00);
        std::printf("marstatsimMat[0][0] is %f\n", numSim > 0 ? sim.marstatsimMat[0][0] : 0.0);
    };
    std::printf("Postreduce.\n");
    diagnostics();

    writeProfilesAndRules(model, outDir, progress);
    writeSimulationText(panels, sim, numSim, numSimPeriods, outDir);
    progress("kestrune45: text results written\n");
    // Each entry names a file and, by pointer to member, its panel. The panels go to the input
    // directory, not the output one, and each is saved as a single column of m.rows values.
    for (const PanelFile& f : kPanelFiles) {
        const kestrune::Matrix& m = (panels.*f.panel).m;
        kestrune::saveMatrix(kestrune::joinPath(io, f.file), m.rows, 1, m.data.data());
    }
    progress("kestrune45: simulated panels written\n");

    // Taken after the panels are saved, so the time covers the writing as well as the solving.
    const std::string elapsed = kestrune::elapsedMessage(kestrune::processMilliseconds() - startMs);
    std::fputs(elapsed.c_str(), stdout);
    timeStamp.text(elapsed);
    std::printf("Postprinting.\n");
    diagnostics();

    timeStamp.commit();
    logFile.commit();
    errorFile.commit();
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Installed before run starts, so it is in place for the whole run. An exception thrown in run
    // travels up into runGuarded.
    kestrune::installTermination("kestrune45", kestrune::kRuntimeExitReason);
    return kestrune::runGuarded("kestrune45", [&] { return run(argc, argv); });
}
