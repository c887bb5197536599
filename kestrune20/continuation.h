// The continuation of kestrune20's consumption choice, shared by the
// solvers that choose consumption between grid points. With cash on hand x
// and consumption c the value is u(h, c) + W(h, z, x - c): the continuation
// W of savings a (the discounted, survival-weighted bequest utility and
// expected next-period value) does not depend on cash on hand. For each
// (sex, period, income point) W and its one-sided slopes are tabulated from
// the model's shocks, taxes and floor at a set of savings nodes shared by
// the 16 states (h, z): the cash grid's points with sub-steps between each
// pair, and every point where the budget bends (a tax threshold reached by
// capital income, the estate-tax exemption, savings at which one
// next-period term leaves the floor). Between nodes W is the cubic Hermite
// interpolant of those values and slopes; next period's value between cash
// points is a monotone cubic Hermite interpolant with the value function's
// own slopes.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "numerics/shape_cubic.h"
#include "kestrune20/continuous_budget.h"
#include "kestrune20/continuous_solver.h"
#include "kestrune20/model.h"

namespace kestrune20 {

// States that share one (sex, period, income point): health h and persistent
// node z, z fastest.
constexpr int kSliceStates = kHealthStates * kZetaNodes;

// The most savings nodes of a slice with subSteps nodes per cash-grid
// interval: those, the top, two kinds of tax bend per threshold (and income
// reaching zero) for each return node, the estate-tax exemption and one
// floor bend per next-period term.
constexpr int maxSavingsNodes(int subSteps) {
    return (kCashPoints - 1) * subSteps + 1 + kReturnNodes * (kestrune::kTaxThresholds + 1) + 1 +
           kReturnNodes * kHealthStates * kZetaNodes * kXiNodes;
}

// A next-period value slice: piece j on the cash grid's interval j, piece
// kCashPoints - 1 the line beyond the top point.
using ValueSlice = std::array<kestrune::CubicPiece, kCashPoints>;

// The value's interpolant through (xA[i], f[i]) with the value function's own
// slopes m, limited so that it is monotone where the values are: a slope
// against its interval's secant becomes 0, and a pair of slopes large
// against the secant is scaled down (m is changed in place).
void valueInterpolant(const double* xA, const double* f, double* m, kestrune::CubicPiece* pieces);

// The interval of x for a value slice, stepping from a nearby one: the j with
// xA[j] < x <= xA[j+1], or kCashPoints - 1 above the top.
inline int stepInterval(const double* xA, double x, int j) {
    while (j > 0 && !(xA[j] < x)) --j;
    while (j < kCashPoints - 1 && xA[j + 1] < x) ++j;
    return j;
}

inline double utility(double c, double mh, double nu) {
    if (nu == 1) return std::log(c) * mh;
    return std::pow(c, 1 - nu) * mh / (1 - nu);
}
inline double marginalUtility(double c, double mh, double nu) { return mh * std::pow(c, -nu); }
// The consumption whose marginal utility is w; infinite when w is not positive.
inline double consumptionAtMarginal(double w, double mh, double nu) {
    return w > 0 ? std::pow(w / mh, -1 / nu) : HUGE_VAL;
}

// What the 16 states of one (sex, period, income point) share.
struct Slice {
    int g = 0, t = 0, s = 0;
    ContinuationTerms terms;
    std::vector<double> a;          // savings nodes, ascending, from 0
    std::vector<double> w, wl, wr;  // continuation and its slopes from the left and right, [hz][node]
};

// The savings nodes of a slice: the cash grid's points above the floor with
// subSteps - 1 points between each pair, and every bend of the budget.
void makeSavingsNodes(const Model& model, int subSteps, Slice& sl);

// The cubic Hermite piece of W on node interval k.
struct Piece {
    double a0, w0, m0, c2, c3;
    Piece(const std::vector<double>& a, const double* w, const double* wl, const double* wr, int k) {
        const double h = a[k + 1] - a[k];
        const double d = (w[k + 1] - w[k]) / h;
        a0 = a[k];
        w0 = w[k];
        m0 = wr[k];
        const double m1 = wl[k + 1];
        c2 = (3 * d - 2 * m0 - m1) / h;
        c3 = (m0 + m1 - 2 * d) / (h * h);
    }
    double value(double a) const {
        const double u = a - a0;
        return w0 + u * (m0 + u * (c2 + u * c3));
    }
    double slope(double a) const {
        const double u = a - a0;
        return m0 + u * (2 * c2 + 3 * c3 * u);
    }
    double curvature(double a) const { return 2 * c2 + 6 * c3 * (a - a0); }
};

// The node interval that holds a: the k with a[k] < a <= a[k+1], within 0 .. K - 2.
int nodeInterval(const std::vector<double>& nodes, double a);

// One state's continuation within its slice: W and its slopes at the nodes.
struct StateContinuation {
    const std::vector<double>& nodes;
    const double *w, *wl, *wr;
    int K;
    double mh, nu, c0;  // the state's utility shifter 1 + delta h, the curvature, the lowest consumption
    StateContinuation(const Model& model, const Slice& sl, int h, int z);
    Piece piece(int k) const { return Piece(nodes, w, wl, wr, k); }
};

struct Choice {
    double value, c, a;
    ChoiceKind kind;
};

// Keeps the better of two choices; the smaller consumption wins a tie.
inline void keepBetter(Choice& best, const Choice& cand) {
    if (cand.value > best.value || (cand.value == best.value && cand.c < best.c)) best = cand;
}

// The corners of every cash point: consuming everything and, where cash on
// hand exceeds it, the lowest consumption point.
void cornerChoices(const Model& model, const StateContinuation& sc, Choice* best);

// Writes the chosen value, consumption and kind of state (h, z) of a slice at
// every cash point, and the interpolant of its value for the period before.
void storeChoices(Model& model, const Slice& sl, int h, int z, const StateContinuation& sc, const Choice* best,
                  ContinuousSolution& sol, ValueSlice& valueOut);

// The continuation of every slice of one period and the value interpolants
// of the period after it, kept from one period to the one before.
struct ContinuationWork {
    struct Block {
        int s, k0, k1;
    };
    int mostSubSteps;  // the densest nodes the tables hold
    std::vector<Slice> slices{kIncomePoints};
    // The interpolants of the value of the period after and of the one being
    // solved, [s][hz].
    std::vector<ValueSlice> next{kIncomePoints * kSliceStates}, current{kIncomePoints * kSliceStates};
    std::vector<Block> blocks;
    int lastSex = -1, lastPeriod = -1;  // the period solved last

    explicit ContinuationWork(int mostSubSteps);
};

// A solver's choices for state (h, z) of a slice at every cash point: its
// rules and kinds written, and the interpolant of its value for the period
// before (storeChoices does both).
using StateSolver = void (*)(Model& model, const Slice& sl, int h, int z, ContinuousSolution& sol,
                             ValueSlice& valueOut);

// One period of a solver on the continuation: W of every slice of sex g,
// period t tabulated from work.next (the value after the last period when t
// is the last; otherwise period t + 1 of the same sex must be the one solved
// last: std::logic_error, naming `solver`) on nodes with subSteps (at most
// work.mostSubSteps) per cash interval, then every state's choices by
// solveState, whose value interpolants the period before reads.
void solveOnContinuation(Model& model, ContinuationWork& work, int g, int t, int subSteps, const char* solver,
                         StateSolver solveState, ContinuousSolution& sol);

}  // namespace kestrune20
