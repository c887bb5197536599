/*
 * Drives a complete run: check the inputs, build the model, solve the decision rules backward in
 * age, simulate the sample, write the files and collect the results. The Model is the shared
 * state: building fills its profiles and grids, solve fills its rule tables, and simulation and
 * writers then read it as const. A WorkShare divides the asset grid and the sample between
 * processes and completes the tables after each age and after the simulation. Failures and
 * cancellation are tested between stages through the reporter, and the results are committed as
 * the last act of writing.
 */
#include "kestrune45/run.h"

#include "driver/accuracy.h"
#include "base/errors.h"
#include "driver/grid_top.h"
#include "numerics/interp.h"
#include "driver/run_frame.h"
#include "driver/run_steps.h"
#include "kestrune45/description.h"
#include "kestrune45/continuous_solver.h"
#include "kestrune45/egm_solver.h"
#include "kestrune45/euler_errors.h"
#include "kestrune45/grids.h"
#include "kestrune45/output_names.h"
#include "kestrune45/parameters.h"
#include "kestrune45/preferences.h"
#include "kestrune45/profiles.h"
#include "kestrune45/results.h"
#include "kestrune45/shocks.h"
#include "kestrune45/simulation.h"

namespace kestrune45 {

namespace {

double firstOrZero(const kestrune::Matrix& m) { return m.data.empty() ? 0.0 : m.data[0]; }

// Row views of the sample's histories: numSimPeriods + 1 rows of numSim.
SimulationInputs viewOf(SampleInputs& sample, int numSim, int numSimPeriods) {
    // The view holds pointers into the sample's own storage and copies nothing, so the sample must
    // outlive it and its matrices must not be resized meanwhile. It takes a non-const sample
    // because prepareStatuses works through the view.
    auto rows = [&](kestrune::Matrix& m) { return kestrune::rowPointers(m.data.data(), numSimPeriods + 1, numSim); };
    return {sample.ztacdfsim96.data.data(), sample.pisim96.data.data(), sample.agesim96.data.data(),
            sample.asim96.data.data(),      rows(sample.healsimh),      rows(sample.healsimw),
            rows(sample.marstatsimptr),     rows(sample.xicdfsim),      rows(sample.epscdfsim)};
}

// The continuous solver with its own work tables, made for each age (a
// megabyte; nothing shared between runs).
void solveAgeContinuously(Model& model, int g, int t, int aLo, int aHi, AgeScratch&) {
    // The unnamed AgeScratch parameter is there to match the AgeSolver signature, which lets solve
    // pick between the solvers with one function pointer.
    const auto scratch = std::make_unique<ContinuousScratch>();
    solveAgeContinuous(model, g, t, aLo, aHi, *scratch);
}

// The diagnostic lines the run prints after the simulation and at its end.
void printDiagnostics(const Simulation& s, kestrune::RunReporter& report) {
    report.message("marstatsimptr.data[0] is %f\n", firstOrZero(s.sample.marstatsimptr));
    // With no individuals there is no element [0][0] to read, so 0 is printed instead.
    report.message("marstatsimMat[0][0] is %f\n", s.numSim > 0 ? s.view.marstatsimMat[0][0] : 0.0);
}

}  // namespace

void prepareOutputs(const kestrune::RunScope& run) {
    const RunSettings& settings = run.settings;
    // The list depends on the settings: rule files when ruleText is set, and the extra solver
    // output when the solver is not the exact one.
    const std::vector<std::string> textNames =
        textFileNames(settings.ruleText, settings.solver != kestrune::SolverKind::exact);
    run.output.prepare(kestrune::withExtraText(textNames, settings.record), panelFileNames());
    // Unlike prepare, this takes the names of every text file the model can write, not just those
    // the current settings select.
    run.output.own(kestrune::withCallerFiles(allTextFileNames()), panelFileNames());
}

namespace {

// Grids, profiles, shocks and the solver's tables of a model whose
// parameters are unpacked.
void buildRecord(Model& model, const ModelInputs& in) {
    // The order matters: buildProfiles evaluates its coefficients at model.incomeA and applies the
    // switches, so grids and parameters come first, and the solver's tables are prepared from the
    // finished record.
    makeGrids(model, kGridLambda);
    buildProfiles(model, in);
    discretiseShocks(model);
    prepareSolverTables(model);
}

}  // namespace

std::unique_ptr<Model> buildModel(const Inputs& inputs, const kestrune::RunReporter& report) {
    auto model = std::make_unique<Model>();
    // Comes first because everything below reads model->par, including the sample dimensions used
    // for the view.
    unpackParameters(*model, inputs.model);
    kestrune::checkShockInputs([&] { checkShockParameters(model->par); }, kAr1RefusedMessage, inputs.dir,
                               report);
    {
        // The sample against the model, before anything long: its statuses
        // as the simulation settles them.
        SampleInputs sample = inputs.sample;
        // Works on the local copy: inputs is const and has to reach simulate unchanged, where the
        // statuses are prepared again from the original sample.
        SimulationInputs sim = viewOf(sample, model->par.numSim, model->par.numSimPeriods);
        prepareStatuses(*model, sim, 0, model->par.numSim);
        checkSimulationInputs(*model, sim, 0, model->par.numSim);
    }
    buildRecord(*model, inputs.model);
    return model;
}

// Builds the same record without a sample or reporter, so neither the shock parameters nor the
// sample are checked here; a caller that needs those checks uses the overload above.
std::unique_ptr<Model> buildModel(const ModelInputs& in) {
    auto model = std::make_unique<Model>();
    unpackParameters(*model, in);
    buildRecord(*model, in);
    return model;
}

Solution solve(Model& model, kestrune::SolverKind solver, kestrune::WorkShare& division,
               kestrune::RunReporter& report, AgeSolver exactForm) {
    // Chooses between the continuous solver and the form handed in by the caller. The
    // endogenous-grid solver has a different signature and is called separately in the loop, where
    // a non-null egm selects it.
    const AgeSolver solveOneAge = solver == kestrune::SolverKind::continuous ? solveAgeContinuously : exactForm;
    // A model that already has its tables keeps the allocation, and solving it again overwrites
    // the values in place.
    if (model.valueF.begin() == model.valueF.end()) model.allocateRules();  // the decision tables, once
    AgeScratch scratch;
    // The endogenous-grid solver's work tables, reused from age to age.
    const std::unique_ptr<EgmScratch> egm =
        solver == kestrune::SolverKind::egm ? std::make_unique<EgmScratch>() : nullptr;
    requireCurvatures(model.par);  // nothing inside the solver's parallel loops throws
    const int rank = division.rank();
    const std::string solverNote =
        solver == kestrune::SolverKind::exact ? "" : std::string(" (") + kestrune::solverName(solver) + ")";
    // One age's tables [s][h][iz][ia][ix]: 80 blocks of the asset points'
    // eight xi nodes. The next age reads valueF, the simulation savingsF;
    // the other three only go into the writing process's text files.
    const kestrune::StridedLayout ageLayout{kIncomePoints * kHealthStates * kZetaNodes,
                                            static_cast<std::size_t>(kAssetPoints) * kXiNodes, kXiNodes};
    for (int g = 0; g < kSexes; ++g) {
        report.message(g == 0 ? "Solving policy functions. Case of a male (rank==%d).\n"
                              : "Solving policy functions. Case of a female (rank==%d).\n",
                       rank);
        // Backward from the last age, since the rules at t need the value function at t + 1. The
        // ages of one sex therefore cannot be reordered or run side by side.
        for (int t = kLastAge; t >= 0; --t) {
            // Steps are numbered across both sexes: with 33 ages, the women's last age is step 33,
            // right after the men's steps 0 to 32.
            report.progress("solving", g * kAges + (kLastAge - t), kSexes * kAges,
                            "kestrune45: solving %s, age index %d%s\n", g == 0 ? "men" : "women", t,
                            solverNote.c_str());
            // Tested once per age, so a cancellation takes effect before the next age starts and
            // not in the middle of one.
            report.rethrowIfFailed();
            report.throwIfCancelled();
            // The share is asked for anew at each age and checked against the grid before it is
            // used as loop bounds on the tables.
            const kestrune::IndexRange share = division.gridShare(kAssetPoints);
            kestrune::requireGridRange("asset-grid", share.lo, share.hi, kAssetPoints);
            if (egm)
                solveAgeEgm(model, g, t, share.lo, share.hi, *egm);
            else
                solveOneAge(model, g, t, share.lo, share.hi, scratch);
            // Start of the (g, t) block, the same in all five tables as they have one layout. This
            // process has filled just its own asset range of the block; afterAge must finish
            // before the loop moves on, because the next age reads valueF over the whole grid.
            const std::size_t at = RuleTable::offset({g, t, 0, 0, 0, 0, 0});
            division.afterAge(ageLayout, {model.valueF.data() + at, model.savingsF.data() + at},
                              {model.consumptionF.data() + at, model.medicalF.data() + at,
                               model.outofpocketmedF.data() + at});
        }
    }
    // The loop tests at the start of an age, so a cancellation during the very last one is caught
    // here.
    report.throwIfCancelled();
    report.message("Finished with decision rules for singles (rank==%d).\n", rank);
    // The rules themselves stay in the model; the solution records only which solver made them,
    // which decides later whether an accuracy report is written.
    return {solver};
}

Simulation simulate(const Model& model, const SampleInputs& sample, kestrune::WorkShare& division,
                    kestrune::RunReporter& report) {
    const int rank = division.rank();
    Simulation s;
    s.numSim = model.par.numSim;
    s.numSimPeriods = model.par.numSimPeriods;
    s.sample = sample;
    // Built on s.sample, not on the argument, so that the pointers lead to storage the returned
    // Simulation owns and the caller's sample stays untouched.
    s.view = viewOf(s.sample, s.numSim, s.numSimPeriods);
    s.panels = makePanels(s.numSim, s.numSimPeriods);
    const int iSimmin = 0, iSimmax = s.numSim;
    // Covers all individuals, not just this process's share, and has to precede the simulation,
    // which reads the statuses through the same view.
    prepareStatuses(model, s.view, iSimmin, iSimmax);
    report.message("simulation starts for rank=%d\n", rank);
    report.message("Rank=%d, iSimmin=%d iSimmax=%d \n", rank, iSimmin, iSimmax);
    // Each process simulates its own range of individuals; the columns outside it are filled in by
    // afterSimulation below.
    const kestrune::IndexRange share = division.sampleShare(iSimmin, iSimmax);
    kestrune45::simulate(model, s.view, s.panels, share.lo, share.hi);
    {
        // Every panel and the statuses complete on the writing process.
        std::vector<double*> panels;
        for (const PanelFile& f : kPanelFiles) panels.push_back((s.panels.*f.panel).data());
        // The statuses are not one of kPanelFiles, so they are added by hand. The first row
        // pointer stands for the whole matrix, as its rows are contiguous; a view without rows
        // passes null.
        panels.push_back(s.view.marstatsimMat.empty() ? nullptr : s.view.marstatsimMat[0]);
        // The layout is one row per period, including the one after the last, with one value per
        // individual: 10 periods and 500 individuals give 11 rows of 500.
        division.afterSimulation({s.numSimPeriods + 1, static_cast<std::size_t>(s.numSim), 1}, panels, iSimmin,
                                 iSimmax);
    }
    report.throwIfCancelled();
    report.progress("simulating", iSimmax - iSimmin, iSimmax - iSimmin, "kestrune45: simulated %d individuals\n",
                    iSimmax - iSimmin);
    report.message("Simulation ends for rank=%d\n", rank);
    // Compares the simulated assets with the highest grid point. It needs the completed panels, so
    // it follows afterSimulation.
    report.warning(kestrune::gridTopWarning(
        "kestrune45", "assets reach", "asset grid", model.aA[kAssetPoints - 1],
        kestrune::gridTopReach(s.panels.asstsim.matrix(), s.panels.mssim2.matrix(), s.sample.agesim96, s.numSim,
                               s.numSimPeriods, model.aA[kAssetPoints - 1])));
    report.message("Postreduce.\n");
    printDiagnostics(s, report);
    return s;
}

void writeModelFiles(const Inputs& inputs, const Model& model, kestrune::RunScope& run) {
    const kestrune::RunOutput& output = run.output;
    // A run without text output leaves before any file is opened.
    if (!output.writesText()) return;
    const kestrune::SolverKind solver = run.settings.solver;
    // Both files stay open through the function because several writers append to the log in turn;
    // the sequence of calls below is the sequence of its sections.
    const std::unique_ptr<kestrune::TextWriter> logFile = output.text(textOutput("c_logoutput.txt"));
    const std::unique_ptr<kestrune::TextWriter> errorFile = output.text(textOutput("erroroutput.txt"));
    writeParameterLog(model, *logFile);
    writeGridFiles(model, output);
    writeDimensionRecord(*logFile);
    if (solver != kestrune::SolverKind::exact) logFile->printf("solver: %s\n", kestrune::solverName(solver));
    writeTimespanCheck(inputs.model.agevec.data.data(), *errorFile);
    writeParameterEcho(model, output, solver);
    writeShockFiles(model, output);
    logFile->commit();
    errorFile->commit();
}

void writeResults(const Model& model, const Solution& solution, Simulation& simulation, kestrune::RunScope& run,
                  RuleWriter rules) {
    const RunSettings& settings = run.settings;
    kestrune::RunReporter& report = run.report;
    const kestrune::RunOutput& output = run.output;
    const kestrune::SolverKind solver = solution.solver;

    // Stays null when no text is written, and the later uses test for that. It is declared outside
    // the block because its last line, the elapsed time, is known only after the other files are
    // done.
    std::unique_ptr<kestrune::TextWriter> timeStamp;
    if (output.writesText()) {
        timeStamp = output.text(textOutput("timeStamp.txt"));
        timeStamp->printf("ID: %f\n", static_cast<double>(run.startMs));
        if (solver != kestrune::SolverKind::exact)
            kestrune::writeAccuracyReport(
                *output.text(textOutput("accuracy.txt")),
                std::string("kestrune45, ") + kestrune::solverName(solver) + " solver: Euler-equation errors",
                model.par.ageMin, eulerErrors(model));
        // Nothing here touches the model: the writers read the tables that solve and simulate left
        // behind.
        writeProfiles(model, output);
        if (settings.ruleText) rules(model, output, report);
        writeSimulationText(simulation.panels, simulation.view, simulation.numSim, simulation.numSimPeriods, output);
        report.throwIfCancelled();
        report.progress("writing text results", 1, 1, "kestrune45: text results written\n");
    }
    if (output.writesPanels()) {
        // f.panel is a pointer to member, so the table kPanelFiles pairs each file name with its
        // panel, and the same table drives the exchange in simulate and the collected results.
        for (const PanelFile& f : kPanelFiles) output.panel(f.file, (simulation.panels.*f.panel).matrix());
        report.progress("writing panels", 1, 1, "kestrune45: simulated panels written\n");
    }
    // The last point at which a failure or cancellation can stop the run before timeStamp.txt and
    // then the whole result set are committed.
    report.rethrowIfFailed();
    report.throwIfCancelled();

    // Measured from run.startMs, so it covers solving, simulating and writing, but not the commit
    // that follows.
    const std::string elapsed = kestrune::elapsedMessage(kestrune::processMilliseconds() - run.startMs);
    report.message("%s", elapsed.c_str());
    if (timeStamp) timeStamp->text(elapsed);
    report.message("Postprinting.\n");
    printDiagnostics(simulation, report);

    if (timeStamp) timeStamp->commit();
    kestrune::writeExtraText(output, settings.record);
    // Must remain last: by now each text file has been written and committed by its writer, and
    // the extra text is in place.
    kestrune::commitResults(output, report, "kestrune45");
}

Results run(const Inputs& inputs, const RunSettings& settings, kestrune::WorkShare& division, const RunForms& forms) {
    kestrune::RunScope run(settings);
    // Precedes prepareOutputs, so inputs that are refused end the run before the output is
    // prepared.
    checkInputs(inputs);
    prepareOutputs(run);
    std::unique_ptr<Model> model = buildModel(inputs, run.report);
    // Written before the long solve, from a model whose profiles and shocks are complete but whose
    // decision rules are still to come.
    writeModelFiles(inputs, *model, run);
    const Solution solution = solve(*model, settings.solver, division, run.report, forms.exact);
    Simulation simulation = simulate(*model, inputs.sample, division, run.report);
    writeResults(*model, solution, simulation, run, forms.rules);
    // Ownership of the model passes on here, which is possible because nothing after this line
    // uses it; the simulation keeps its own data and holds no pointer into the model. Whether the
    // tables are kept is decided by settings.keepTables.
    return kestrune::collectResults(simulation.numSim, simulation.numSimPeriods, simulation.panels, kPanelFiles,
                                    std::move(model), settings.keepTables);
}

}  // namespace kestrune45
