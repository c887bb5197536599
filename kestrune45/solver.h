// Decision rules by backward induction and grid search over next-period assets.
#pragma once

#include <algorithm>
#include <vector>

#include "kestrune45/model.h"

namespace kestrune45 {

// The value of a state that no candidate improves on (every candidate
// infeasible or not a number): the grid search starts from it, and a
// candidate must beat it strictly.
constexpr double kRejected = -1e10;

// The value terms of each candidate that do not depend on current assets or
// the xi node, for the bounds.
struct ContinuationTerms {
    static constexpr int kBlock = 8;  // candidates per block of blockMax
    double continuation[kAssetPoints];  // beta surv EV(ja) + (1 - surv) beta B(ja)
    double blockMax[(kAssetPoints + kBlock - 1) / kBlock];  // largest continuation[] of each block
    double absMax;  // largest |beta surv EV| + |(1 - surv) beta B|
    bool finite;    // every term finite
};

// Everything one state needs beyond the model-wide tables.
struct StateInputs {
    double cash;           // cash on hand
    double k;              // cost factor of the within-period split
    double floorSpending;  // F, the spending the floor guarantees
    double mu;             // medical need
    double q;              // out-of-pocket share
    double betaSurv;       // beta * surv
    double deathWeight;    // (1 - surv) * beta
    const double* ev;      // expected value of each next-period asset point (all 0 at the last age)
    const ContinuationTerms* terms = nullptr;  // made by continuationTerms, or computed per state
};

// The terms of in.betaSurv, in.deathWeight, in.ev and the bequest table.
void continuationTerms(const StateInputs& in, const double* beqUtilA, ContinuationTerms& out);

struct StateRule {
    double value, consumption, medical, outofpocket, savings;
};

// A state's rule into the five decision tables at `at` (RuleTable::offset).
inline void storeRule(Model& model, std::size_t at, const StateRule& r) {
    model.valueF[at] = r.value;
    model.consumptionF[at] = r.consumption;
    model.medicalF[at] = r.medical;
    model.outofpocketmedF[at] = r.outofpocket;
    model.savingsF[at] = r.savings;
}

// The last split the kernel made for a cost factor (spending, consumption,
// out-of-pocket part), from which it guesses the next one.
struct SplitMemo {
    double X = 0, c = 0, o = 0;
};

// The per-state kernel: the floor case or the grid search over next-period
// assets, lowest asset point on ties. Candidates that provably cannot win are
// not evaluated; the result is the plain search's (scanCandidates), bit for
// bit. aA: the asset grid, strictly ascending (prepareSolverTables checks
// it): the candidates' spending then falls along the grid, which the count
// of candidates and the bounds rely on. hint: a candidate to evaluate first
// (or -1). *chosen receives the chosen candidate's index (0 in the floor
// case), or -1 when the full scan decided. *memo carries the last split of
// the same cost factor k between calls (guesses only: the result never
// depends on it).
StateRule solveState(const Parameters& par, const double* aA, const double* beqUtilA, const StateInputs& in,
                     int hint = -1, int* chosen = nullptr, SplitMemo* memo = nullptr);

// What one task (the asset points of one income, health, zeta and xi state,
// in ascending order) carries from state to state: the choice moves with
// assets about as it moved last time, so the first candidate is the last
// choice plus the last step; and the last split. Guesses only.
struct TaskGuess {
    int last = -1, step = 0;
    SplitMemo memo;
    int hint() const { return last < 0 ? -1 : std::clamp(last + step, 0, kAssetPoints - 1); }
    void record(int chosen) {
        step = (last < 0 || chosen < 0) ? 0 : chosen - last;
        last = chosen;
    }
};

// The grid search evaluating every candidate in ascending order (the
// kernel's fallback outside the region where its bound holds).
StateRule scanCandidates(const Parameters& par, const double* aA, const double* beqUtilA, const StateInputs& in);

// Cash on hand at an asset point: interest and income taxed together.
double cashOnHand(const Model& model, int g, int t, int s, int ia);

// Expected value at age t + 1 of holding asset point ja, summed over the
// next health state, then the next zeta node, then the xi node. t <= 31.
double getExpectedValue(const Model& model, int ja, int t, int g, int h, int s, int iz);

// The expected value at age t + 1 of every asset point for (g, t, s, h, iz),
// as getExpectedValue sums it; all 0 at the last age.
void expectedValueRow(const Model& model, int g, int t, int s, int h, int iz, double* ev);

// Work tables for one age (filled by solveAge for the age it solves), reused
// from age to age.
struct AgeScratch {
    static constexpr int kSlices = kIncomePoints * kHealthStates * kZetaNodes;  // (s, h, iz)
    kestrune::Table<kIncomePoints, kAssetPoints> cash;                                      // cash on hand [s][ia]
    kestrune::Table<kIncomePoints, kHealthStates, kZetaNodes, kXiNodes> floorSpending;     // [s][h][iz][ix]
    kestrune::Table<kIncomePoints, kHealthStates, kZetaNodes, kAssetPoints> expectedValue;  // [s][h][iz][ja]
    std::vector<ContinuationTerms> terms = std::vector<ContinuationTerms>(kSlices);  // per (s, h, iz)
};

// The inputs of the states of one task (s, h, iz, ix) of age t for sex g,
// all but the cash on hand, from the model and the age's work tables (the
// expected values, floor spending and continuation terms solveAge fills).
StateInputs taskInputs(const Model& model, int g, int t, int s, int h, int iz, int ix, const AgeScratch& scratch);

// The tables the solver looks up beside the profiles: the bequest utility of
// each asset point, the medical need of each state and the tax brackets'
// bases. After the grids, profiles and shocks.
void prepareSolverTables(Model& model);

// Fills the age's work tables: cash on hand, floor spending, expected values
// and continuation terms. The age above must be complete.
void prepareAge(const Model& model, int g, int t, int aLo, int aHi, AgeScratch& scratch);

// Solves every state of sex g and age t with asset index in [aLo, aHi); the
// age above must be complete. Parallel over states; each state's arithmetic
// is the same whichever thread does it.
void solveAge(Model& model, int g, int t, int aLo, int aHi, AgeScratch& scratch);

}  // namespace kestrune45
