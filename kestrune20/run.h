// A kestrune20 run in its phases: the model record built from the inputs
// (and its files staged), the decision rules solved, the sample simulated, the results written
// through the run's staging (nothing is put in place before the last
// phase's commit). run() calls them in that order; a caller that needs a
// phase on its own (a test, a benchmark) calls it as run() does.
//
// No exit(), no process-wide state: two runs in one process give what two
// processes give. Errors are exceptions (FileError, InputError).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "driver/run_context.h"
#include "driver/run_frame.h"
#include "driver/run_output.h"
#include "driver/run_results.h"
#include "driver/run_steps.h"
#include "kestrune20/continuous_solver.h"
#include "kestrune20/egm_solver.h"
#include "kestrune20/inputs.h"
#include "kestrune20/model.h"
#include "kestrune20/results.h"
#include "kestrune20/simulation.h"
#include "kestrune20/solver.h"
#include "driver/run_settings.h"
#include "driver/work_share.h"

namespace kestrune20 {

using kestrune::RunSettings;

// The run's text files and panels checked against its directories before
// anything long is done (the decision rules when settings.ruleText,
// accuracy.txt for the continuous and endogenous-grid solvers, the caller's record), and every
// file of the program's lists that this run does not write marked for
// removal at the commit.
void prepareOutputs(const kestrune::RunScope& run);

// The tables the solver reads once the parameters, grids and profiles are in
// the model: the shocks, the utility and bequest tables and the tax
// brackets' bases, in the run's order.
void buildSolverTables(Model& model);

// The model record: parameters, tax and bequest settings, grids, profiles,
// shocks, the utility and bequest tables. Takes checked inputs (loadInputs,
// checkInputs); checks the shock parameters (its AR(1) message through
// report) and the simulated individuals, and says through report when the
// model's periods and agevec.fmt's disagree.
std::unique_ptr<Model> buildModel(const Inputs& inputs, const kestrune::RunReporter& report);

// The model record of the model inputs alone, built as the run builds it
// but without the run's checks of the shock parameters and the sample, and
// without messages (tests, benchmarks).
std::unique_ptr<Model> buildModel(const ModelInputs& in);

// What the run was built from, written into the run's staging before the
// solve (a full disk or a failed write ends the run before anything long):
// the grid files and parameter.txt. Nothing without a text directory.
void writeModelFiles(const Model& model, kestrune::RunScope& run);

// What the results need of the solve besides the decision tables: which
// solver made them and, for the continuous and endogenous-grid ones, its
// solution (the choices' kinds, for the Euler-equation errors of accuracy.txt).
struct Solution {
    kestrune::SolverKind solver = kestrune::SolverKind::exact;
    std::unique_ptr<ContinuousSolver> continuous;
    std::unique_ptr<EgmSolver> egm;
    // The kinds of the choices; null for the exact solver.
    const ContinuousSolution* choices() const {
        if (continuous) return &continuous->solution();
        if (egm) return &egm->solution();
        return nullptr;
    }
};

// One period's states of sex g, period t, cash points [first, last) into
// valueF and consumptionF (period t + 1 complete); `work` is the run's.
using PeriodSolver = void (*)(Model& model, SolverWork& work, int g, int t, int first, int last);

// Men, then women, each from the last period down, into valueF and
// consumptionF, this process's share of each period's cash points
// (division), with the solver's messages and progress: the exact search (in
// the form exactForm: the program's, or the benchmark's plain one), the
// continuous or the endogenous-grid solver, which solve the whole
// cash-on-hand grid in one run.
Solution solve(Model& model, kestrune::SolverKind solver, kestrune::WorkShare& division,
               kestrune::RunReporter& report, PeriodSolver exactForm = solvePeriod);

// The sample as the simulation leaves it (statuses settled, rorshk turned
// into the realised returns) and the thirteen simulated panels.
struct Simulation {
    SimulationInputs sample;
    SimulatedPanels panels;
};

// Simulates the sample with the solved rules (this process's share of the
// individuals; a divided run gathers the panels on the writing process),
// with the simulation's messages and the grid-top warning.
Simulation simulate(const Model& model, const SimulationInputs& sample, kestrune::WorkShare& division,
                    kestrune::RunReporter& report);

// The decision-rule text files (valueF.txt, consumptionF.txt, bequestSF.txt):
// the program's fast writer, or another form (the benchmark's plain one);
// `stop` is the run's cancel flag.
using RuleWriter = void (*)(const Model& model, const kestrune::RunOutput& output, const std::atomic<bool>* stop);

// The rest of the files the settings ask for (profiles, decision rules,
// accuracy.txt, simulated text and panels, the caller's record), written
// into the run's staging in the program's order, and then every file of the
// run put in place by one commit, with the run's closing message.
void writeResults(const Model& model, const Solution& solution, Simulation& simulation, kestrune::RunScope& run,
                  RuleWriter rules = writeDecisionRules);

// The thirteen simulated panels and, with keepTables, the model (valueF,
// consumptionF, the grids, profiles and shocks).
using Results = kestrune::RunResults<Model>;

// The forms of the run's two hot phases: the program's, or the plain ones
// the benchmark checks them against (the same bytes).
struct RunForms {
    PeriodSolver exact = solvePeriod;
    RuleWriter rules = writeDecisionRules;
};

// The run, its phases in order: checks the inputs, prepares the outputs,
// builds the model, writes its files, solves, simulates and writes what the
// settings ask for, this process's share of the work being `division`'s.
// The programs' mains, the plain programs and the benchmarks call it.
Results run(const Inputs& inputs, const RunSettings& settings, kestrune::WorkShare& division = kestrune::wholeRun(),
            const RunForms& forms = {});

}  // namespace kestrune20
