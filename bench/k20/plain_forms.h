// The plain forms of kestrune20's two hot phases, for the benchmark: every
// term of every candidate computed as the value of a choice is written, and
// the decision-rule files written with fprintf. Same results, bit for bit.
#pragma once

#include "driver/run_output.h"
#include "kestrune20/model.h"
#include "kestrune20/run.h"

namespace kestrune20::plain {

// The value of consuming consumA[j] with cash on hand xA[i] in state
// (g, t, s, h, z): 256 terms, each with its own after-tax income, medical
// cost, bisection of the cash grid and probability product.
double valueOfChoice(const Model& m, int g, int t, int s, int h, int z, int i, int j);

// Solves every state of (g, t) with cash points first .. last - 1, states in
// parallel; period t + 1 must be complete.
void solvePeriod(Model& model, int g, int t, int first, int last);

// valueF.txt, consumptionF.txt and bequestSF.txt, written in step with printf
// formatting.
void writeDecisionRules(const Model& model, const kestrune::RunOutput& output);

// The run's kernels in their plain forms (solvePeriod and writeDecisionRules above).
Kernels plainKernels();

}  // namespace kestrune20::plain
