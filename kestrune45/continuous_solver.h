// Decision rules with next-period assets chosen on a continuum: between the
// grid's points, the expected value of the age above comes from a
// shape-preserving cubic through its grid values, the bequest utility is
// evaluated at the chosen assets themselves, and each state's problem is
// solved by a bracketed Newton search on its first-order condition.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "numerics/shape_cubic.h"
#include "kestrune45/model.h"
#include "kestrune45/solver.h"

namespace kestrune45 {

// x^-nu, by multiplication when nu is a whole number from 1 to 8 (the
// continuous solver's own arithmetic; the exact solver never uses it).
struct NegativePower {
    double nu;
    int whole;  // nu when it is a whole number in 1 .. 8, else 0
    explicit NegativePower(double n) : nu(n), whole(n >= 1 && n <= 8 && n == std::floor(n) ? static_cast<int>(n) : 0) {}
    double operator()(double x) const {
        if (whole == 0) return std::pow(x, -nu);
        double r = x;
        for (int i = 1; i < whole; ++i) r *= x;
        return 1 / r;
    }
};

// The continuation of one (income, health, zeta) slice of an age as a
// function of next-period assets a: W(a) = betaSurv EV(a) + deathWeight B(a).
// EV between grid points: the cubic through y_j = ((1 - nu) EV_j)^(1/(1 - nu))
// when every EV_j has the sign of 1 - nu (the transform makes a value of the
// constant-relative-risk-aversion form linear in resources, which the cubic
// then follows closely), else through EV_j itself. The slice's grid is cut
// into runs of knots on which W's secants do not rise (W concave there, as
// far as the grid shows); where the floor or the tax schedule bend W upwards
// a new run starts, each run has its own cubic (no slope averaged across the
// bend), and each run's maximum is found on its own. An interval that is a
// run by itself holds a kink (where the floor stops binding): there y is the
// larger of the two neighbouring runs' tangent lines, which meet inside it,
// and the interval becomes two runs, one on each line.
struct ContinuationRun {
    double lo, hi;       // assets spanned
    int pieceLo, pieceHi;  // its cubic pieces: pieceLo .. pieceHi - 1
    bool straight;       // on `line` alone (a kink interval's side)
    kestrune::CubicPiece line;
    double maxW;         // largest W over the run (W at its knots bounds it)
};

struct ContinuationCurve {
    kestrune::CubicPiece pieces[kAssetPoints - 1];
    bool transformed = false;
    bool noExpectation = false;  // last age: EV = 0
    double betaSurv = 0, deathWeight = 0;
    int runs = 0;
    ContinuationRun run[kAssetPoints + 1];  // ascending in assets
};

// W, its slope and its curvature at a, on run r's own pieces.
kestrune::CubicPoint continuationAt(const Model& model, const ContinuationCurve& curve, double a, int r);

// Builds the curve of a slice from in.ev (one expected value per grid point;
// not read at the last age) and in.betaSurv, in.deathWeight.
void buildContinuationCurve(const Model& model, const StateInputs& in, bool lastAge, ContinuationCurve& curve);

// One state: the floor case as the exact solver has it (nothing saved), or
// the best next-period assets in [0, min(top of the grid, cash - switchCMin F)],
// spending split by getConsumption. start: a guess of the answer (the
// neighbouring state's), or NaN. *chosen receives the assets chosen.
StateRule solveStateContinuous(const Model& model, const StateInputs& in, const ContinuationCurve& curve,
                               double start, double* chosen);

struct ContinuousScratch {
    AgeScratch age;
    std::vector<ContinuationCurve> curves = std::vector<ContinuationCurve>(AgeScratch::kSlices);
};

// Solves every state of sex g and age t with asset index in [aLo, aHi); the
// age above must be complete. Each state's arithmetic is the same whichever
// thread does it.
void solveAgeContinuous(Model& model, int g, int t, int aLo, int aHi, ContinuousScratch& scratch);

}  // namespace kestrune45
