// Backward induction: the value function and the consumption rule for every
// sex, period, permanent-income point, health, persistent shock and cash on
// hand, by grid search over the consumption grid.
#pragma once

#include <vector>

#include "kestrune20/model.h"

namespace kestrune20 {

// Terms of the expectation over next period: return node k, health h',
// persistent node z', transitory node e, in this nesting (e fastest).
constexpr int kTerms = kReturnNodes * kHealthStates * kZetaNodes * kXiNodes;
// States that share a cash point within one (sex, period, income point):
// health h and persistent node z (z fastest).
constexpr int kStates = kHealthStates * kZetaNodes;

constexpr int termIndex(int k, int hNext, int zNext, int e) {
    return ((k * kHealthStates + hNext) * kZetaNodes + zNext) * kXiNodes + e;
}
constexpr int stateIndex(int h, int z) { return h * kZetaNodes + z; }

// Everything the states of one (sex, period, income point) share: next
// period's income, medical costs and value slices, and the probability of
// each expectation term for each state, each formed exactly as the value of a
// choice forms it.
struct PeriodTables {
    int g = 0, t = 0, s = 0;
    double income = 0;                                         // pre-tax income of t + 1
    double medical[kHealthStates][kZetaNodes][kXiNodes] = {};  // medical costs of t + 1 by (h', z', e)
    alignas(64) double prob[kTerms][kStates] = {};             // h-z' transition * zeta * return * xi
    double deathWeight[kHealthStates] = {};                    // (1 - S) * beta
    double survivalWeight[kHealthStates] = {};                 // beta * S
    const double* nextValue[kHealthStates][kZetaNodes] = {};   // valueF[g][t+1][s][h'][z'][.]
    double nextValueDrop[kHealthStates][kZetaNodes][kCashPoints - 1] = {};  // f[j] - f[j+1]
    double floorValue[kHealthStates][kZetaNodes] = {};  // next value at cash on hand eMin
    // Bounds for skipping candidates: every probability and both weights are
    // non-negative and finite, every next-period slice is finite and rises
    // with cash on hand except for dips of at most valueDip between grid
    // points (its end segments do not fall, so neither does its
    // extrapolation).
    bool boundsHold = false;
    double valueDip = 0;
    double valueScale = 0;  // largest magnitude of the slices' values
    double probTotal = 0;   // largest sum of a state's term probabilities
};

// What the whole solve shares: the cash grid's interval lengths; whether the
// grid is strictly increasing (then a bracket is found by stepping from the
// bracket of the lower edge of its slice of the grid's range, kept in a
// table; otherwise by bisection); and whether utility rises and the bequest
// utility falls with consumption, as the bounds for skipping candidates need.
struct SolverGrid {
    static constexpr int kBracketSlices = 32768;
    double cashDrop[kCashPoints - 1] = {};  // xA[j] - xA[j+1]
    bool cashAscending = false;
    int floorBracket = 0;                              // bracket of eMin
    double sliceOrigin = 0, sliceScale = 0;            // slice of x: (x - sliceOrigin) * sliceScale
    unsigned char sliceBracket[kBracketSlices] = {};   // bracket of each slice's lower edge
    bool utilityRises = false;  // utilityTable(h, j) <= utilityTable(h, j + 1)
    bool bequestFalls = false;  // bequestTable(i, j) >= bequestTable(i, j + 1) where affordable
};
static_assert(kCashPoints - 2 <= 255, "a bracket fits a slice table entry");

SolverGrid makeSolverGrid(const Model& model);

// Fills the tables of (g, t, s); needs valueF of period t + 1.
void preparePeriod(const Model& model, int g, int t, int s, PeriodTables& out);

// The value a state's search starts from: a candidate must beat it strictly.
constexpr double kNoChoiceValue = -1000000;

// The best choice of each of the 16 states (h, z) at cash point i: its value
// and its consumption index, ties to the smaller consumption.
// evaluated counts the candidates whose values were computed.
struct CashPointResult {
    double value[kStates];
    int choice[kStates];
    int evaluated;
};

// The per-state kernel: solves the 16 states of cash point i together,
// computing next period's interpolated values once per candidate for all
// states. Where the bounds hold (the period's tables, the grid and, checked
// per cash point, savings that leave more resources the more is saved), a
// candidate is skipped when no state can reach its best value there: utility
// rises with consumption while the bequest and the expectation fall, so a
// candidate is worth at most its own utility plus the other two terms at a
// smaller consumption already evaluated, with a margin far wider than
// rounding. Otherwise every candidate is evaluated. The result is the same
// either way, to the bit.
void solveCashPoint(const Model& model, const SolverGrid& grid, const PeriodTables& pt, int i,
                    CashPointResult& out);

// The fast solver's work tables: the grid record, made once from the model
// (after the utility and bequest tables), and each income point's period tables.
struct SolverWork {
    explicit SolverWork(const Model& model);
    SolverGrid grid;
    std::vector<PeriodTables> tables;
};

// The fast kernel of one period: solves every state of sex g and period t
// with cash points first .. last - 1; period t + 1 must be complete.
void solvePeriod(Model& model, SolverWork& work, int g, int t, int first, int last);

}  // namespace kestrune20
