/*
 * Carries one run from its inputs to committed files: it builds the model record, solves the
 * decision rules backwards over the periods, simulates the sample with them and writes the
 * results. The model is the shared state: the build fills its parameters, grids and tables, the
 * solve fills valueF and consumptionF, and the simulation and the writers read them. Each phase
 * relies on the ones before it, so the order in run() matters. The work share hands out ranges of
 * cash points and individuals, and is called again after each period and after the simulation to
 * complete the tables.
 */
#include "kestrune20/run.h"

#include "driver/accuracy.h"
#include "base/errors.h"
#include "driver/grid_top.h"
#include "driver/run_frame.h"
#include "driver/run_steps.h"
#include "numerics/tax_bequest.h"
#include "kestrune20/description.h"
#include "kestrune20/continuous_solver.h"
#include "kestrune20/egm_solver.h"
#include "kestrune20/euler_errors.h"
#include "kestrune20/grids.h"
#include "kestrune20/output_names.h"
#include "kestrune20/parameters.h"
#include "kestrune20/preferences.h"
#include "kestrune20/profiles.h"
#include "kestrune20/results.h"
#include "kestrune20/shocks.h"
#include "kestrune20/simulation.h"

namespace kestrune20 {

namespace {

// The consumption points a cash point can afford: the candidates of its
// search, a guess of its work before any period is timed.
std::vector<double> affordableCandidates(const Model& model) {
    std::vector<double> w(kCashPoints);
    for (int i = 0; i < kCashPoints; ++i) {
        // The count stops at the first consumption point above the cash point, which relies on
        // consumA being in ascending order. A point equal to the cash counts as affordable: with
        // consumption points 0, 1, 2, 3 and cash 2, n ends at 3 and the weight is 4.
        int n = 0;
        while (n < kConsumptionPoints && !(model.consumA[n] > model.xA[i])) ++n;
        // The added 1 keeps the weight positive for a cash point below the first consumption
        // point, where n is 0.
        w[i] = 1 + n;
    }
    return w;
}

}  // namespace

void prepareOutputs(const kestrune::RunScope& run) {
    const RunSettings& settings = run.settings;
    // These two conditions have to agree with writeResults, which writes the rule files under the
    // same ruleText setting and accuracy.txt when the solution has choices, that is for a solver
    // other than the exact one.
    const std::vector<std::string> textNames =
        textFileNames(settings.ruleText, settings.solver != kestrune::SolverKind::exact);
    run.output.prepare(kestrune::withExtraText(textNames, settings.record), panelFileNames());
    // Unlike the list above, this one does not depend on the settings, so files left by an earlier
    // run with other settings are covered as well.
    run.output.own(kestrune::withCallerFiles(allTextFileNames()), panelFileNames());
}

// Must follow buildProfiles, which zeroes the tax rates when switchTax is 0: the bracket bases are
// derived from the rates and would otherwise belong to the old ones.
void buildSolverTables(Model& model) {
    makeShocks(model);
    buildUtilityTable(model);
    buildBequestTable(model);
    kestrune::taxBracketBases(model.tax.thresholds, model.tax.rates, model.tax.bases);
}

std::unique_ptr<Model> buildModel(const Inputs& inputs, const kestrune::RunReporter& report) {
    auto model = std::make_unique<Model>();
    unpackParameters(*model, inputs.model);
    // The checks read model->par, so they come after unpackParameters, and they come before the
    // grids and tables so that refused input ends the build early. makeShocks checks the shock
    // parameters again, but only this call prints the program's message.
    kestrune::checkShockInputs([&] { checkShockParameters(model->par); }, kAr1RefusedMessage, inputs.dir,
                               report);
    checkSimulatedIndividuals(inputs.sample, model->par, inputs.dir);
    makeGrids(*model);
    if (!periodCountMatches(model->par)) report.message("Incompatible timespans!!! \n");
    buildProfiles(*model, inputs.model);
    buildSolverTables(*model);
    return model;
}

// Bad shock parameters still end this build with an exception, since makeShocks checks them
// itself; only the printed message is left out.
std::unique_ptr<Model> buildModel(const ModelInputs& in) {
    auto model = std::make_unique<Model>();
    unpackParameters(*model, in);
    makeGrids(*model);
    buildProfiles(*model, in);
    buildSolverTables(*model);
    return model;
}

Solution solve(Model& model, kestrune::SolverKind solver, kestrune::WorkShare& division,
               kestrune::RunReporter& report, PeriodSolver exactForm) {
    Solution solution;
    solution.solver = solver;
    const bool exact = solver == kestrune::SolverKind::exact;
    std::unique_ptr<SolverWork> work;
    // The work area serves the exact search alone and is reused for each sex and period; for the
    // other solvers it stays null.
    if (exact) work = std::make_unique<SolverWork>(model);
    if (division.wantsPrior()) division.setPrior(affordableCandidates(model));
    // One period's tables [s][h][z][i]: 80 blocks of the cash points. The
    // next period reads valueF, the simulation consumptionF.
    const kestrune::StridedLayout periodLayout{kIncomePoints * kHealthStates * kZetaNodes,
                                               static_cast<std::size_t>(kCashPoints), 1};
    if (!exact) report.message("solver: %s\n", kestrune::solverName(solver));
    for (int g = 0; g < kSexes; ++g) {
        report.message("%s", g == 0 ? "Solving policy functions. Case of a single male \n "
                                    : "Solving policy functions. Case of a single female \n ");
        // Periods run downwards because the choice at t needs the finished values of t + 1.
        for (int t = kPeriods - 1; t >= 0; --t) {
            // The count of finished periods runs on across the sexes: men start at 0 in period 32,
            // women at 33, and the last step, women in period 0, reports 65 of 66.
            report.progress("solving", g * kPeriods + (kPeriods - 1 - t), kSexes * kPeriods,
                            "kestrune20: solving %s, period %2d\n", g == 0 ? "men" : "women", t);
            report.rethrowIfFailed();
            report.throwIfCancelled();
            // The share is asked for anew in each period, so it may change from one to the next;
            // it is checked against the grid before it is used as an index range.
            const kestrune::IndexRange share = division.gridShare(kCashPoints);
            kestrune::requireGridRange("cash-on-hand grid", share.lo, share.hi, kCashPoints);
            if (exact) {
                exactForm(model, *work, g, t, share.lo, share.hi);
            } else {
                // Their interpolants pass from each period to the one before.
                if (share.lo != 0 || share.hi != kCashPoints)
                    throw kestrune::InputError(std::string("the ") + kestrune::solverName(solver) +
                                               " solver solves the whole cash-on-hand grid in one run");
                if (solver == kestrune::SolverKind::continuous) {
                    // Built at the first period and kept for the rest of the solve, since it
                    // carries its interpolants between periods. It lives in solution because
                    // writeResults reads its choices later for the accuracy report.
                    if (!solution.continuous) solution.continuous = std::make_unique<ContinuousSolver>(model);
                    solution.continuous->solvePeriod(model, g, t);
                } else {
                    if (!solution.egm) solution.egm = std::make_unique<EgmSolver>(model);
                    solution.egm->solvePeriod(model, g, t);
                }
            }
            // Has to come before the loop moves to t - 1: this process may have solved only part
            // of the cash points, while the next step needs valueF complete. The two pointers are
            // the starts of the period's tables, laid out as periodLayout says.
            division.afterAge(periodLayout, {model.valueF.row(g, t, 0, 0, 0), model.consumptionF.row(g, t, 0, 0, 0)},
                              {});
        }
    }
    // The test in the loop comes before each period, so a cancellation during the last one is
    // caught here.
    report.throwIfCancelled();
    report.message("Finished with decision rules for singles \n ");
    return solution;
}

Simulation simulate(const Model& model, const SimulationInputs& sample, kestrune::WorkShare& division,
                    kestrune::RunReporter& report) {
    const int numSim = model.par.numSim, numSimPeriods = model.par.numSimPeriods;
    Simulation s{sample, {}};  // the simulation changes the statuses and turns rorshk into returns
    SimulationInputs& sim = s.sample;
    s.panels = makeSimulatedPanels(model.par, sim);
    // The shocks are overwritten in place, so this must run exactly once and before the
    // simulation. With mu_r = 0.02 a shock of 0.05 becomes 0.07; a second call would make it 0.09.
    makeReturns(model, sim.rorshk.data.data(), numSimPeriods + 1);
    report.message("simulation starts\n");
    report.progress("simulating", 0, numSim, "kestrune20: simulating %d individuals\n", numSim);
    report.message("iSimmin=%d iSimmax=%d \n", 0, numSim);
    const kestrune::IndexRange share = division.sampleShare(0, numSim);
    // The six arguments select the overload that simulates a range of individuals into the panels,
    // so this is not a recursion.
    kestrune20::simulate(model, sim, sim.rorshk.data.data(), s.panels, share.lo, share.hi);
    {
        // Every panel and the statuses complete on the writing process.
        std::vector<double*> panels;
        for (const PanelFile& f : kPanelFiles) panels.push_back((s.panels.*f.panel).data());
        // The statuses are part of the sample, not of kPanelFiles, but the simulation changes them
        // and writeSimulationText prints them, so they are completed along with the panels.
        panels.push_back(sim.mstatsim.data.data());
        division.afterSimulation({numSimPeriods + 1, static_cast<std::size_t>(numSim), 1}, panels, 0, numSim);
    }
    report.throwIfCancelled();
    // Comes after the panels are completed, so that on the writing process the warning takes in
    // individuals simulated elsewhere.
    report.warning(kestrune::gridTopWarning(
        "kestrune20", "cash on hand reaches", "cash-on-hand grid", model.xA[kCashPoints - 1],
        kestrune::gridTopReach(s.panels.cohsim.matrix(), s.panels.mssim2.matrix(), sim.agesim96, numSim,
                               numSimPeriods, model.xA[kCashPoints - 1])));
    return s;
}

void writeModelFiles(const Model& model, kestrune::RunScope& run) {
    if (!run.output.writesText()) return;
    writeGridFiles(model, run.output);
    writeParameterFile(model, run.output, run.settings.solver);
}

void writeResults(const Model& model, const Solution& solution, Simulation& simulation, kestrune::RunScope& run,
                  RuleWriter rules) {
    const RunSettings& settings = run.settings;
    kestrune::RunReporter& report = run.report;
    const kestrune::RunOutput& output = run.output;
    if (output.writesText()) {
        report.progress("writing text results", 0, 1, "kestrune20: writing text results to %s\n",
                        output.textDir().c_str());
        writeProfiles(model, output);
        // The rule writer returns quietly when the flag is set and leaves its files uncommitted;
        // the next line turns that into an exception before more is written.
        if (settings.ruleText) rules(model, output, report.cancelFlag());
        report.throwIfCancelled();
        if (const ContinuousSolution* choices = solution.choices())
            // Staged with the run's other outputs, so that it is committed
            // (and owned) with them.
            kestrune::writeAccuracyReport(*output.text(textOutput("accuracy.txt")),
                                          std::string("kestrune20, ") + kestrune::solverName(solution.solver) +
                                              " solver: Euler-equation errors by model period",
                                          model.par.ageMin, eulerErrors(model, *choices));
        writeSimulationText(model, simulation.panels, simulation.sample, output);
    }
    if (output.writesPanels()) {
        report.progress("writing panels", 0, 1, "kestrune20: writing simulated panels to %s\n",
                        output.panelDir().c_str());
        for (const PanelFile& f : kPanelFiles) output.panel(f.file, (simulation.panels.*f.panel).matrix());
    }
    // Last point at which a failure or a cancellation ends the run with none of its files put in
    // place.
    report.rethrowIfFailed();
    report.throwIfCancelled();
    kestrune::writeExtraText(output, settings.record);
    kestrune::commitResults(output, report, "kestrune20");
    report.message("%s", kestrune::elapsedMessage(kestrune::processMilliseconds() - run.startMs).c_str());
}

Results run(const Inputs& inputs, const RunSettings& settings, kestrune::WorkShare& division, const RunForms& forms) {
    kestrune::RunScope run(settings);
    checkInputs(inputs);
    prepareOutputs(run);
    std::unique_ptr<Model> model = buildModel(inputs, run.report);
    writeModelFiles(*model, run);
    const Solution solution = solve(*model, settings.solver, division, run.report, forms.exact);
    Simulation simulation = simulate(*model, inputs.sample, division, run.report);
    writeResults(*model, solution, simulation, run, forms.rules);
    // Copied out before the call because the model is moved into it, and the order in which
    // arguments are evaluated is not fixed.
    const int numSim = model->par.numSim, numSimPeriods = model->par.numSimPeriods;
    return kestrune::collectResults(numSim, numSimPeriods, simulation.panels, kPanelFiles, std::move(model),
                                    settings.keepTables);
}

}  // namespace kestrune20
