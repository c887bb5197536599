// What makes an estimate doubtful, said in the summary and on standard
// error (and, with --strict, in the exit status): a search that did not
// converge, a parameter on or next to a bound, a standard error wider than
// the bounds, an ill-conditioned or singular G'WG, one moment carrying much
// of the criterion, moments no parameter moves.
#pragma once

#include <string>
#include <vector>

#include "estimate/dense_matrix.h"
#include "estimate/estimation.h"

namespace kestrune::estimate {

// G'WG's condition number on its correlation form above which the
// estimate's precision is in doubt: the parameters are nearly
// indistinguishable through the moments (weak identification).
constexpr double kIllConditioned = 1e6;

// One moment dominates the criterion at the estimate when it carries more
// than this share of it and more than kDominantFactor times its own 1/M
// (under the model each of M moments carries about 1/M; with few moments no
// single one is said to dominate).
constexpr double kDominantShare = 0.25;
constexpr double kDominantFactor = 10;

struct Diagnostics {
    std::vector<std::string> warnings;  // what makes the result doubtful (--strict: exit status 3)
    std::vector<std::string> notes;     // facts of the estimation that cast no doubt on it
};

// The diagnostics of a finished estimation with Jacobian g (moments x
// parameters), one line each. A zero row of g is a warning, except for
// moments the sample fixes (`fixedBySample`, by target), which no parameter
// can move: a note.
Diagnostics diagnosticsOf(const EstimationResult& r, const DenseMatrix& g, const std::vector<bool>& fixedBySample);

}  // namespace kestrune::estimate
