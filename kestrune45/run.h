// A whole kestrune45 run as one library call: inputs (loaded from a directory
// or built in memory), settings, the kernels it uses, and its results in
// memory. No exit(), no process-wide state: two runs in one process give what
// two processes give. Errors are exceptions (FileError, InputError; RunExit
// with status 1 and its standard-output text when nu or omega is 0).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/run_context.h"
#include "driver/run_frame.h"
#include "driver/run_output.h"
#include "driver/run_results.h"
#include "kestrune45/inputs.h"
#include "kestrune45/model.h"
#include "kestrune45/simulation.h"
#include "kestrune45/solver.h"

namespace kestrune45 {

struct RunSettings {
    int threads = 0;          // OpenMP threads for this run; 0: the process's default
    std::string outputDir;    // text results and the three logs; empty: no text files at all
    std::string panelDir;     // the sixteen simulated panels (.fmt); empty: none written
    bool sync = true;  // flush every output to disk before and after the commit (off: --no-sync)
    bool ruleText = true;     // the five decision-rule text files (with the other text files)
    bool keepTables = false;  // return the model (grids, profiles, value and rule tables) in Results
    kestrune::ProgressFn progress;  // empty: no progress events
    kestrune::MessageFn messages;   // the standard-output messages; empty: standard output
    kestrune::ExtraText record;     // the caller's record of the run (manifest.json), written with the text
    const kestrune::CancelFlag* cancel = nullptr;  // set: stop at the next checkpoint, commit nothing
    kestrune::WarningFn warnings;   // warning lines; empty: standard error
    int rank = 1;                   // the process number shown in the messages
    int assetBegin = 0, assetEnd = kAssetPoints;  // asset-grid indices [begin, end) this run solves
    long long startMs = -1;  // processMilliseconds() the elapsed time counts from; < 0: run()'s start
};

// The two hot phases, chosen by the caller: the fast ones (fastKernels) or
// others computing the same numbers (the benchmark's plain forms, a
// continuous solver), plus a hook after each solved age.
struct Kernels {
    // Which solver solveAge is (a solver other than the exact grid search is
    // named in parameter.txt).
    kestrune::SolverKind solver = kestrune::SolverKind::exact;
    // Solves every state of sex g and age t with asset index in [aLo, aHi)
    // into the model's decision tables; age t + 1 is complete. The work
    // tables are the run's own, reused from age to age.
    std::function<void(Model&, int g, int t, int aLo, int aHi, AgeScratch&)> solveAge;
    // valueF.txt, consumptionF.txt, medicalF.txt, outofpocketmedF.txt and
    // savingsF.txt from the decision tables.
    std::function<void(const Model&, const kestrune::RunOutput&, kestrune::RunReporter&)> writeDecisionRules;
    // Called after each age is solved, before the next one starts (to
    // exchange the age's values between workers, say); empty: nothing.
    std::function<void(Model&, int g, int t)> afterAge;
    // The solver's own report once every age is solved, written with the
    // other text files (the continuous solver's accuracy.txt); empty: none.
    std::function<void(const Model&, const kestrune::RunOutput&)> reportSolve;
    // Simulates individuals [iSimmin, iSimmax) into the panels (the statuses
    // in `in` change in place). The run passes the whole sample; a caller
    // dividing it between workers simulates a share and gathers the rest.
    // Empty: simulate.
    std::function<void(const Model&, SimulationInputs& in, SimulationPanels& out, int iSimmin, int iSimmax)> simulate;
};

// The program's own kernels: branch-and-bound grid search, parallel exact
// text writer.
Kernels fastKernels();

// The same with the continuous solver (--solver continuous): next-period
// assets on a continuum, and accuracy.txt with its Euler-equation errors.
Kernels continuousKernels();

// Every sex and age through kernels.solveAge (men first, from the last age
// down, asset indices [aLo, aHi)), with the solver's messages and progress.
void solvePolicies(Model& model, const Kernels& kernels, int aLo, int aHi, int rank, kestrune::RunReporter& report);

// The sixteen simulated panels and, with keepTables, the model (valueF ...
// savingsF in RuleTable order, the grids, profiles and shocks).
using Results = kestrune::RunResults<Model>;

// Runs the model: checks the inputs, solves, simulates and writes what the
// settings ask for, printing the program's messages through the settings.
Results run(const Inputs& inputs, const RunSettings& settings, const Kernels& kernels = fastKernels());

}  // namespace kestrune45
