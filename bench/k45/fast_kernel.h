// Branch-and-bound form of the kestrune45 per-state kernel: the same result,
// bit for bit, as the plain grid search, with far fewer candidates evaluated.
#pragma once

#include "kestrune45/solver.h"

namespace kestrune45 {

struct KernelStats {
    long long states = 0, evaluations = 0, plainStates = 0;
};

// hint: a candidate index to evaluate first (the previous asset point's choice).
// Writes the chosen candidate index (or -1) to *chosen when given.
StateRule solveStateFast(const Parameters& par, const double* aA, const double* beqUtilA, const StateInputs& in,
                         int hint, int* chosen, KernelStats* stats);

}  // namespace kestrune45
