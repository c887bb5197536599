// Decision rules by the endogenous-grid method: for each end-of-period asset
// level, the first-order condition u_c(c) = W'(a') (W the continuation of
// the continuous solver: the expected value of the age above through a
// shape-preserving cubic, plus the bequest) gives consumption, the
// within-period split gives total spending and so the cash on hand that
// chose a'. The floor and the tax schedule bend W upwards in places, where
// several a' satisfy the condition at one cash on hand: an upper envelope
// over the segments of the endogenous grid, with saving nothing as an
// explicit corner, picks the maximiser by value. The rules are then read at
// the cash on hand of every asset grid point.
#pragma once

#include <memory>
#include <vector>

#include "kestrune45/continuous_solver.h"
#include "kestrune45/model.h"
#include "kestrune45/solver.h"

namespace kestrune45 {

// The part of one (income, health, zeta) slice's endogenous grid that does
// not depend on the xi node: per end-of-period asset point a', the
// continuation's run it lies on, W and W' there, the consumption c that
// u_c(c) = W' gives, c^(nu/omega), and dc/da'. Points are ordered by a';
// where W has two sides (a run's end and the next run's start, the estate
// tax's exemption) a point is taken on each side, the second starting a
// new stretch.
struct EgmSlice {
    static constexpr int kMaxPoints = 8 * kAssetPoints;
    int points = 0;
    double a[kMaxPoints], w[kMaxPoints], dw[kMaxPoints], c[kMaxPoints], cp[kMaxPoints], dcda[kMaxPoints];
    int run[kMaxPoints];
    unsigned char newStretch[kMaxPoints];
    bool valid[kMaxPoints];  // W' > 0: the condition has a solution
};

// Fills a slice's endogenous grid from its continuation curve.
void buildEgmSlice(const Model& model, const ContinuationCurve& curve, EgmSlice& slice);

// The rules of the states of one (s, h, iz, ix) task, asset points aLo ..
// aHi - 1, from its slice (the model's floor case below the floor spending,
// as the exact solver has it).
void solveTaskEgm(Model& model, int g, int t, int s, int h, int iz, int ix, int aLo, int aHi,
                  const AgeScratch& age, const ContinuationCurve& curve, const EgmSlice& slice);

struct EgmScratch {
    ContinuousScratch continuous;
    std::vector<EgmSlice> slices = std::vector<EgmSlice>(AgeScratch::kSlices);
};

// Solves every state of sex g and age t with asset index in [aLo, aHi); the
// age above must be complete. Each state's arithmetic is the same whichever
// thread does it.
void solveAgeEgm(Model& model, int g, int t, int aLo, int aHi, EgmScratch& scratch);

}  // namespace kestrune45
