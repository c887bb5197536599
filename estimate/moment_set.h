// The moment set an estimation matches, cleaned before any search: moments
// that are the same number twice kept once, moments that are linear
// combinations of others found on the covariance of the data moments; and
// the weighting matrix over the moments that stay.
#pragma once

#include <string>
#include <vector>

#include "estimate/criterion.h"
#include "estimate/estimation_config.h"

namespace kestrune::estimate {

// A moment whose difference with an earlier one has a variance below this
// share of its own, and whose data value is the earlier one's, is the same
// number in every bootstrap draw and in the data.
constexpr double kIdenticalTolerance = 1e-12;

// A moment whose variance, given the moments before it that stay, keeps
// less than this share (correlation form: 1 - R^2) is a linear combination
// of them.
constexpr double kCollinearTolerance = 1e-10;

// What the cleaning did: one line a moment, "<name>: <why>; dropped" (or
// "; kept" for a collinear moment with collinear = "keep").
struct MomentSetReport {
    std::vector<std::string> lines;
    int identical = 0;
    int collinear = 0;
};

// Drops the identical moments (the later of each pair) and the collinear
// ones unless keepCollinear, in the order of the targets: the covariance's
// incremental Cholesky factor on its correlation form, each moment's
// residual against the moments before it that stay. A diagonal covariance
// (no covariance file) finds nothing.
MomentSetReport cleanMomentSet(MomentTargets& targets, bool keepCollinear);

// The smallest eigenvalue of the correlation form of Omega the optimal
// weight inverts, as a share of the largest: those below are raised to it.
constexpr double kOptimalFloor = 1e-8;

// Sets targets.weights for the weighting (diagonal and file: as chosen from
// the data; identity; optimal: setInverseWeights of the covariance; two-step:
// diagonal, its first stage). Returns the summary's line on it;
// `exactOptimal` says whether W is Omega's plain inverse (the usual J test
// holds).
std::string setWeights(MomentTargets& targets, Weighting weighting, bool& exactOptimal);

// Sets targets.weights to the regularised inverse of `covariance` (M x M
// over the targets) on its correlation form: eigenvalues below
// kCollinearTolerance of the largest given no weight, those below
// kOptimalFloor raised to it. Returns the summary's words on it; `exact`
// says whether W is the plain inverse (nothing dropped or raised).
std::string setInverseWeights(MomentTargets& targets, const DenseMatrix& covariance, bool& exact);

}  // namespace kestrune::estimate
