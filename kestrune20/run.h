// A whole kestrune20 run as one library call: inputs (loaded from a directory
// or built in memory), settings, the kernels it uses, and its results in
// memory. No exit(), no process-wide state: two runs in one process give what
// two processes give. Errors are exceptions (FileError, InputError).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/run_context.h"
#include "driver/run_frame.h"
#include "driver/run_output.h"
#include "driver/run_results.h"
#include "kestrune20/inputs.h"
#include "kestrune20/model.h"
#include "kestrune20/simulation.h"
#include "kestrune20/solver.h"

namespace kestrune20 {

struct RunSettings {
    int threads = 0;          // OpenMP threads for this run; 0: the process's default
    std::string outputDir;    // the eighteen text results and the grid and parameter files; empty: no text files
    std::string panelDir;     // the thirteen simulated panels (.fmt); empty: none written
    bool sync = true;  // flush every output to disk before and after the commit (off: --no-sync)
    bool ruleText = true;     // valueF.txt, consumptionF.txt and bequestSF.txt (with the other text files)
    bool keepTables = false;  // return the model (grids, profiles, value and rule tables) in Results
    kestrune::ProgressFn progress;  // empty: no progress events
    kestrune::MessageFn messages;   // the standard-output messages; empty: standard output
    kestrune::ExtraText record;     // the caller's record of the run (manifest.json), written with the text
    const kestrune::CancelFlag* cancel = nullptr;  // set: stop at the next checkpoint, commit nothing
    kestrune::WarningFn warnings;   // warning lines; empty: standard error
    int cashBegin = 0, cashEnd = kCashPoints;  // cash-on-hand grid indices [begin, end) this run solves
    long long startMs = -1;  // processMilliseconds() the elapsed time counts from; < 0: run()'s start
};

// The two hot phases, chosen by the caller: the fast ones (fastKernels) or
// others computing the same numbers (the benchmark's plain forms, a
// continuous solver), plus a hook after each solved period.
struct Kernels {
    // Which solver solvePeriod is.
    kestrune::SolverKind solver = kestrune::SolverKind::exact;
    // Solves every state of sex g and period t with cash points
    // [first, last) into valueF and consumptionF; period t + 1 is complete.
    // The work tables are the run's own, made once.
    std::function<void(Model&, SolverWork&, int g, int t, int first, int last)> solvePeriod;
    // valueF.txt, consumptionF.txt and bequestSF.txt from the decision tables.
    std::function<void(const Model&, const kestrune::RunOutput&, kestrune::RunReporter&)> writeDecisionRules;
    // Called after each period is solved, before the next one starts (to
    // exchange the period's values between workers, say); empty: nothing.
    std::function<void(Model&, int g, int t)> afterPeriod;
    // The solver's own report once every period is solved, written with the
    // other text files (the continuous solver's accuracy.txt); empty: none.
    std::function<void(const Model&, const kestrune::RunOutput&)> reportSolve;
    // Simulates individuals [iSimmin, iSimmax) into the panels with the
    // realised returns rorshk (the statuses in `sim` change in place). The
    // run passes the whole sample; a caller dividing it between workers
    // simulates a share and gathers the rest. Empty: simulate.
    std::function<void(const Model&, SimulationInputs& sim, const double* rorshk, SimulatedPanels& out, int iSimmin,
                       int iSimmax)>
        simulate;
};

// The tables the solver reads once the parameters, grids and profiles are in
// the model: the shocks, the utility and bequest tables and the tax
// brackets' bases, in the run's order.
void buildSolverTables(Model& model);

// The program's own kernels: the bounded search over all states of a cash
// point at once, and the parallel exact text writer.
Kernels fastKernels();

// The continuous solver (consumption on a continuum), the same text writer,
// and its Euler-equation errors in accuracy.txt. It solves the whole cash
// grid in one run.
Kernels continuousKernels();

// The thirteen simulated panels and, with keepTables, the model (valueF,
// consumptionF, the grids, profiles and shocks).
using Results = kestrune::RunResults<Model>;

// Runs the model: checks the inputs, solves, simulates and writes what the
// settings ask for, printing the program's messages through the settings.
Results run(const Inputs& inputs, const RunSettings& settings, const Kernels& kernels = fastKernels());

}  // namespace kestrune20
