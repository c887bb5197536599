// The plain forms of kestrune45's two hot phases, for the benchmark: the grid
// search with getConsumption's bisection for every candidate, and the
// decision-rule files written with fprintf. Same results, bit for bit.
#pragma once

#include "driver/run_output.h"
#include "kestrune45/run.h"
#include "kestrune45/solver.h"

namespace kestrune45::plain {

// One state by the plain grid search: ev holds the expected value of every
// candidate (all 0 at the last age), F the floor spending.
StateRule solveState(const Parameters& par, const double* aA, const double* beqUtilA, const StateInputs& in);

// The straightforward form of one state: floor spending and, for every
// candidate, the expected value computed afresh.
StateRule solveStateStraightforward(const Model& model, int g, int t, int s, int h, int iz, int ia, int ix);

// Solves every state of (g, t) with asset index in [aLo, aHi): expected values
// once per (s, h, iz, ja), floor spending once per (s, h, iz, ix), states in
// parallel, every candidate with the plain bisection. The age above must be
// complete.
void solveAge(Model& model, int g, int t, int aLo, int aHi, AgeScratch& scratch);

// The five decision-rule files in one pass with printf formatting, all open
// at once.
void writeDecisionRules(const Model& model, const kestrune::RunOutput& output);

// The run's kernels in their plain forms (solveAge and writeDecisionRules above).
Kernels plainKernels();

}  // namespace kestrune45::plain
