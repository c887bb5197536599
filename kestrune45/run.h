// A kestrune45 run in its phases: the model record built from the inputs
// (and its files staged), the decision rules solved, the sample simulated,
// the results written through the run's staging (nothing is put in place before the last
// phase's commit). run() calls them in that order; a caller that needs a
// phase on its own (a test, a benchmark) calls it as run() does.
//
// No exit(), no process-wide state: two runs in one process give what two
// processes give. Errors are exceptions (FileError, InputError; RunExit with
// status 1 and its standard-output text when nu or omega is 0).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/run_context.h"
#include "driver/run_frame.h"
#include "driver/run_output.h"
#include "driver/run_results.h"
#include "driver/run_steps.h"
#include "kestrune45/inputs.h"
#include "kestrune45/model.h"
#include "kestrune45/results.h"
#include "kestrune45/simulation.h"
#include "kestrune45/solver.h"
#include "driver/run_settings.h"
#include "driver/work_share.h"

namespace kestrune45 {

using kestrune::RunSettings;

// The run's text files and panels checked against its directories before
// anything long is done (the decision rules when settings.ruleText,
// accuracy.txt for the continuous solver, the caller's record), and every
// file of the program's lists that this run does not write marked for
// removal at the commit.
void prepareOutputs(const kestrune::RunScope& run);

// The model record: parameters, tax and bequest settings, grids, profiles,
// shocks and the solver's tables (the decision tables are solve's). Takes
// checked inputs (loadInputs, checkInputs); checks the shock parameters
// (its AR(1) message through report) and the sample against the model.
std::unique_ptr<Model> buildModel(const Inputs& inputs, const kestrune::RunReporter& report);

// The model record of the model inputs alone, built as the run builds it
// but without the run's checks of the shock parameters and the sample, and
// without messages (tests, benchmarks).
std::unique_ptr<Model> buildModel(const ModelInputs& in);

// What the results need of the solve besides the decision tables: which
// solver made them (named in the logs and parameter.txt; the continuous
// solver's Euler-equation errors go into accuracy.txt).
struct Solution {
    kestrune::SolverKind solver = kestrune::SolverKind::exact;
};

// One age's states of sex g, age t, asset indices [aLo, aHi) into the
// decision tables (age t + 1 complete); `scratch` is the run's, reused.
using AgeSolver = void (*)(Model& model, int g, int t, int aLo, int aHi, AgeScratch& scratch);

// What the run was given and built, written into the run's staging before
// the solve (a full disk or a failed write ends the run before anything
// long): c_logoutput.txt, erroroutput.txt, the grid, parameter and shock
// files. Nothing without a text directory.
void writeModelFiles(const Inputs& inputs, const Model& model, kestrune::RunScope& run);

// Every sex and age (men first, from the last age down) into the model's
// decision tables (allocated here when they are not yet), this process's share of each age's asset points
// (division), with the solver's messages and progress: the exact grid
// search (in the form exactForm: the program's, or the benchmark's plain
// one), the continuous solver or the endogenous-grid one.
Solution solve(Model& model, kestrune::SolverKind solver, kestrune::WorkShare& division,
               kestrune::RunReporter& report, AgeSolver exactForm = solveAge);

// The sample as the simulation leaves it (statuses settled, row views of
// its histories) and the sixteen simulated panels.
struct Simulation {
    SampleInputs sample;
    SimulationInputs view;
    SimulationPanels panels;
    int numSim = 0, numSimPeriods = 0;

    Simulation() = default;
    Simulation(Simulation&&) = default;  // the views stay on the moved buffers
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;
};

// Simulates the sample with the solved rules (this process's share of the
// individuals; a divided run gathers the panels on the writing process),
// with the simulation's messages and the grid-top warning.
Simulation simulate(const Model& model, const SampleInputs& sample, kestrune::WorkShare& division,
                    kestrune::RunReporter& report);

// The decision-rule text files (valueF.txt ... savingsF.txt): the program's
// fast writer, or another form (the benchmark's plain one).
using RuleWriter = void (*)(const Model& model, const kestrune::RunOutput& output, kestrune::RunReporter& report);

// The rest of the files the settings ask for (timeStamp.txt, accuracy.txt,
// profiles, decision rules, simulated text and panels, the caller's
// record), written into the run's staging in the program's order, and then
// every file of the run put in place by one commit, with the run's closing
// messages.
void writeResults(const Model& model, const Solution& solution, Simulation& simulation, kestrune::RunScope& run,
                  RuleWriter rules = writeDecisionRules);

// The sixteen simulated panels and, with keepTables, the model (valueF ...
// savingsF in RuleTable order, the grids, profiles and shocks).
using Results = kestrune::RunResults<Model>;

// The forms of the run's two hot phases: the program's, or the plain ones
// the benchmark checks them against (the same bytes).
struct RunForms {
    AgeSolver exact = solveAge;
    RuleWriter rules = writeDecisionRules;
};

// The run, its phases in order: checks the inputs, prepares the outputs,
// builds the model, writes its files, solves, simulates and writes what the
// settings ask for, this process's share of the work being `division`'s.
// The programs' mains, the plain programs and the benchmarks call it.
Results run(const Inputs& inputs, const RunSettings& settings, kestrune::WorkShare& division = kestrune::wholeRun(),
            const RunForms& forms = {});

}  // namespace kestrune45
