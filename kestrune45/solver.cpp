#include "kestrune45/solver.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "numerics/tax_bequest.h"
#include "kestrune45/preferences.h"
#include "kestrune45/shocks.h"

namespace kestrune45 {

// The grid search over every candidate, in ascending order: the floor case,
// or the plain search of the spending rule with the lowest index on ties.
StateRule scanCandidates(const Parameters& par, const double* aA, const double* beqUtilA, const StateInputs& in) {
    const double cash = in.cash, k = in.k, F = in.floorSpending;
    StateRule best{kRejected, -1, -1, -1, aA[0]};

    if (!(cash >= F)) {
        // On the floor: own cash pays the out-of-pocket part, the floor tops
        // spending up to F, nothing is saved.
        const double o = bisectSplit(par, k, cash).o;
        const Split floor = bisectSplit(par, k, F);
        const double c = floor.c, m = floor.o / in.q;
        const double u = utilityUnchecked(par, c, m, in.mu);
        best.value = in.betaSurv * in.ev[0] + u + in.deathWeight * beqUtilA[0];
        best.consumption = c;
        best.medical = m;
        best.outofpocket = o;
        best.savings = aA[0];
        return best;
    }

    // Spending must stay above switchCMin times the floor spending.
    const double reserve = F * par.switchCMin;
    // The splits of the two previous candidates give a close guess for the next.
    double prevX = 0, prevC = 0, lastX = 0, lastC = 0;
    for (int ja = 0; ja < kAssetPoints; ++ja) {
        if (cash - aA[ja] - reserve <= 0) break;
        const double X = cash - aA[ja];
        double guess = X;
        if (ja >= 2)
            guess = lastC + (lastC - prevC) * ((X - lastX) / (lastX - prevX));
        else if (ja == 1)
            guess = lastC * (X / lastX);
        if (!(guess > 0 && guess <= X)) guess = X;
        const Split split = splitSpending(par, k, X, guess);
        const double c = split.c, o = split.o;
        prevX = lastX;
        prevC = lastC;
        lastX = X;
        lastC = c;
        const double m = o / in.q;
        const double u = utilityUnchecked(par, c, m, in.mu);
        const double v = in.betaSurv * in.ev[ja] + u + in.deathWeight * beqUtilA[ja];
        if (v > best.value) best = {v, c, m, o, aA[ja]};
    }
    return best;
}

namespace {

// Relative accuracy of a split's spending at the end of its bisection,
// |c + o - X| <= 1e-8 X, widened for the rounding of its residual.
constexpr double kSpendTolerance = 1.01e-8;
// Safety factors far wider than the rounding they cover.
constexpr double kSlopeSlack = 1e-9;
constexpr double kRoundSlack = 1e-12;
constexpr double kCurveSlack = 1e-6;

// One candidate evaluated exactly as the grid search evaluates it.
struct Candidate {
    double u, v, c, m, o;
    double slope;  // marginal utility of spending: that of consumption at the split
};

Candidate evaluateCandidate(const Parameters& par, const StateInputs& in, const double* beqUtilA, int ja, double X,
                            SplitMemo& memo) {
    // Second-order guess from the last split of this cost factor: with
    // g = p o / c, dc/dX = 1 / (1 + g) and d2c/dX2 = -(p - 1) (g / c) (dc/dX)^3.
    double guess = X;
    if (memo.c > 0) {
        const double g = par.nuOverOmega * memo.o / memo.c, slope = 1 / (1 + g), step = X - memo.X;
        guess = memo.c + step * slope - 0.5 * (par.nuOverOmega - 1) * (g / memo.c) * slope * slope * slope * step * step;
    }
    if (!(guess > 0 && guess <= X)) guess = X;
    const Split split = splitSpending(par, in.k, X, guess);
    Candidate e;
    e.c = split.c;
    e.o = split.o;
    e.m = e.o / in.q;
    // The utility as utilityUnchecked forms it for nu != 1 and omega != 1,
    // keeping the power of consumption for the slope.
    const double pc = std::pow(e.c, 1 - par.nu);
    e.u = pc / (1 - par.nu) + in.mu * (std::pow(e.m, 1 - par.omega) / (1 - par.omega));
    e.v = in.betaSurv * in.ev[ja] + e.u + in.deathWeight * beqUtilA[ja];
    e.slope = pc / e.c;
    memo = {X, e.c, e.o};
    return e;
}

}  // namespace

void continuationTerms(const StateInputs& in, const double* beqUtilA, ContinuationTerms& out) {
    out.absMax = 0;
    out.finite = true;
    for (int ja = 0; ja < kAssetPoints; ++ja) {
        const double cont = in.betaSurv * in.ev[ja], death = in.deathWeight * beqUtilA[ja];
        out.continuation[ja] = cont + death;
        out.finite = out.finite && std::isfinite(cont) && std::isfinite(death);
        out.absMax = std::max(out.absMax, std::fabs(cont) + std::fabs(death));
    }
    for (int b = 0; b * ContinuationTerms::kBlock < kAssetPoints; ++b) {
        double m = -INFINITY;
        for (int ja = b * ContinuationTerms::kBlock; ja < std::min(kAssetPoints, (b + 1) * ContinuationTerms::kBlock); ++ja)
            m = std::max(m, out.continuation[ja]);
        out.blockMax[b] = m;
    }
}

namespace {

// First candidate whose spending does not exceed the reserve: the predicate
// falls monotonically along the ascending asset grid, so a binary search
// finds the same index as the scan.
int candidateCount(const double* aA, double cash, double reserve) {
    int lo = 0, len = kAssetPoints;  // the answer lies in [lo, lo + len]
    while (len > 0) {  // arithmetic, not branches: the path is data
        const int half = len / 2;
        const int in = !(cash - aA[lo + half] - reserve <= 0);  // still a candidate
        lo += in * (half + 1);
        len = half + in * (len - 2 * half - 1);
    }
    return lo;
}

// The bound an evaluated candidate at spending X puts on every other
// candidate. U lies below its tangent at X; the tangent's slope is widened by
// a slack, and the distance in spending by both bisections' tolerance.
// U also falls short of its tangent by at least half the least |U''| between
// the two spendings times their distance squared (the distance shrunk by the
// tolerances): |U''| = nu c^-nu / (c + p o) falls as spending rises, so at
// less spending than X it is at least its value at X, and at more spending,
// where consumption is at most c (1 + x) with x = (spending - X) / c, at
// least (1 + x)^-(nu + P) >= 1 - (nu + P) x times it, P >= p an integer (the
// medical term grows no faster than (1 + x)^P).
struct Tangent {
    double X, base, slopeHi, slopeLo, slackRate, halfCurve, curveDecay;

    // Bound on the value of a candidate with spending s and continuation terms cont.
    double at(double s, double cont) const {
        const double D = s - X;
        const double lin = D * (D >= 0 ? slopeHi : slopeLo);
        double b = base + lin + slackRate * (s + X) + cont;
        const double gap = std::fabs(D) - kSpendTolerance * (s + X);
        if (gap > 0) {
            const double reach = D < 0 ? 1 : 1 - curveDecay * (D + kSpendTolerance * (s + X));
            if (reach > 0) b -= halfCurve * reach * gap * gap;
        }
        return b;
    }

    // Bound on every candidate with spending in [sLast, sFirst] and terms at
    // most maxBoth: the tangent part at the largest spending, the curvature
    // part at its least over the range.
    double over(double sFirst, double sLast, double maxBoth) const {
        const double D = sFirst - X;
        double b = base + D * (D >= 0 ? slopeHi : slopeLo) + slackRate * (sFirst + X) + maxBoth;
        const double DLast = sLast - X;
        if (D < 0) {
            const double gap = -D - kSpendTolerance * (sFirst + X);
            if (gap > 0) b -= halfCurve * gap * gap;
        } else if (DLast > 0) {
            const double gap = DLast - kSpendTolerance * (sLast + X);
            const double reach = 1 - curveDecay * (D + kSpendTolerance * (sFirst + X));
            if (gap > 0 && reach > 0) b -= halfCurve * reach * gap * gap;
        }
        return b;
    }
};

Tangent tangentAt(const Parameters& par, const Candidate& e, double X, double cash, double contAbsMax) {
    Tangent t;
    t.X = X;
    t.slopeHi = e.slope * (1 + kSlopeSlack);
    t.slopeLo = e.slope * (1 - kSlopeSlack);
    t.slackRate = t.slopeHi * kSpendTolerance;
    // A margin far above the rounding of every term.
    const double linMax = t.slopeHi * (cash + X);
    t.base = e.u + kRoundSlack * (4 * std::fabs(e.u) + 4 * linMax * (1 + kSpendTolerance) + 2 * contAbsMax);
    t.halfCurve = 0.5 * (1 - kCurveSlack) * par.nu * e.slope / (e.c + par.nuOverOmega * e.o);
    t.curveDecay = (par.nu + std::max(1.0, std::ceil(par.nuOverOmega))) / e.c;
    return t;
}

}  // namespace

StateRule solveState(const Parameters& par, const double* aA, const double* beqUtilA, const StateInputs& in,
                     int hint, int* chosen, SplitMemo* memo) {
    const double cash = in.cash, F = in.floorSpending;
    if (chosen) *chosen = -1;
    if (!(cash >= F)) {
        if (chosen) *chosen = 0;
        return scanCandidates(par, aA, beqUtilA, in);
    }
    const double reserve = F * par.switchCMin;
    const int n = candidateCount(aA, cash, reserve);

    // Branch and bound over the candidates. With nu > 1 and omega > 1 the
    // utility of spending X optimally split, U(X), is concave, increasing and
    // negative, and every candidate's computed utility is U at a spending
    // within the bisection's tolerance of its X. So an evaluated candidate
    // bounds the value any other candidate can reach (Tangent); a candidate
    // is evaluated only while its bound is not strictly below the best value
    // found, which gives exactly the plain search's choice.
    const bool boundable = n > 0 && par.nu > 1 && par.omega > 1 && in.mu > 0 && in.q > 0 && in.k > 0 &&
                           std::isfinite(in.k) && std::isfinite(cash) && cash - aA[n - 1] > 0;
    if (!boundable) return scanCandidates(par, aA, beqUtilA, in);

    ContinuationTerms local;
    const ContinuationTerms* terms = in.terms;
    if (!terms) {
        continuationTerms(in, beqUtilA, local);
        terms = &local;
    }
    if (!terms->finite) return scanCandidates(par, aA, beqUtilA, in);
    const double* continuation = terms->continuation;
    constexpr int kBlock = ContinuationTerms::kBlock;

    // Candidates still in the running and their bounds. Bounds only fall and
    // the best only rises, so a candidate once out stays out.
    int aliveJa[kAssetPoints];
    double aliveBound[kAssetPoints];
    int nAlive = 0;

    StateRule best{kRejected, -1, -1, -1, aA[0]};
    int bestJa = -1;
    int next = (hint >= 0 && hint < n) ? hint : n - 1;
    SplitMemo ownMemo;
    SplitMemo& split = memo ? *memo : ownMemo;
    for (bool first = true;; first = false) {
        const double X = cash - aA[next];
        const Candidate e = evaluateCandidate(par, in, beqUtilA, next, X, split);
        // The plain search keeps the lowest index among equal values and
        // never takes a value at or below the rejection level.
        if (e.v > best.value || (e.v == best.value && bestJa >= 0 && next < bestJa)) {
            best = {e.v, e.c, e.m, e.o, aA[next]};
            bestJa = next;
        }
        const Tangent t = tangentAt(par, e, X, cash, terms->absMax);
        // A spending so small that its utility or marginal utility leaves
        // the doubles: no bound from it, the full search decides.
        if (!(std::isfinite(e.u) && std::isfinite(t.base) && std::isfinite(t.halfCurve) &&
              std::isfinite(t.curveDecay))) {
            if (chosen) *chosen = -1;
            return scanCandidates(par, aA, beqUtilA, in);
        }
        int pick = -1, kept = 0;
        double pickBound = -INFINITY;
        auto consider = [&](int ja, double bound) {
            const double b = t.at(cash - aA[ja], continuation[ja]);
            const double nb = b < bound ? b : bound;
            if (!(nb < best.value)) {
                aliveJa[kept] = ja;
                aliveBound[kept++] = nb;
                if (nb > pickBound) {
                    pickBound = nb;
                    pick = ja;
                }
            }
        };
        if (first) {
            // Whole blocks of candidates at once where their joint bound
            // already falls below the best value.
            for (int lo = 0; lo < n; lo += kBlock) {
                const int hi = std::min(lo + kBlock, n);
                if ((next < lo || next >= hi) &&
                    t.over(cash - aA[lo], cash - aA[hi - 1], terms->blockMax[lo / kBlock]) < best.value)
                    continue;
                for (int ja = lo; ja < hi; ++ja)
                    if (ja != next) consider(ja, INFINITY);
            }
        } else {
            for (int a = 0; a < nAlive; ++a)
                if (aliveJa[a] != next) consider(aliveJa[a], aliveBound[a]);
        }
        nAlive = kept;
        if (pick < 0) break;  // nothing left can win
        next = pick;
    }
    if (chosen) *chosen = bestJa;
    return best;
}

double cashOnHand(const Model& model, int g, int t, int s, int ia) {
    const double a = model.aA[ia];
    return kestrune::afterTaxIncome(model.tax, model.par.mu_r * a + model.incomeProfile(g, s, t)) + a;
}

namespace {

constexpr int kNextStates = kHealthStates * kZetaNodes * kXiNodes;

// The probability of each next (health, zeta, xi) state from (h, iz), each
// formed as the expected value's term forms it.
void nextStateWeights(const Model& model, int t, int g, int h, int s, int iz, double* w) {
    for (int hn = 0; hn < kHealthStates; ++hn)
        for (int jz = 0; jz < kZetaNodes; ++jz)
            for (int jx = 0; jx < kXiNodes; ++jx)
                *w++ = (model.healthTransition(g, t, s, h, hn) * model.zetaTrans[iz * kZetaNodes + jz]) *
                       model.xiTrans[jx];
}

// The expected value's sum, its terms in the order of the weights.
double weightedNextValue(const Model& model, const double* w, int ja, int t, int g, int s) {
    double sum = 0;
    for (int hn = 0; hn < kHealthStates; ++hn)
        for (int jz = 0; jz < kZetaNodes; ++jz)
            for (int jx = 0; jx < kXiNodes; ++jx)
                sum += *w++ * model.valueF(g, t + 1, s, hn, jz, ja, jx);
    return sum;
}

}  // namespace

double getExpectedValue(const Model& model, int ja, int t, int g, int h, int s, int iz) {
    double w[kNextStates];
    nextStateWeights(model, t, g, h, s, iz, w);
    return weightedNextValue(model, w, ja, t, g, s);
}

void expectedValueRow(const Model& model, int g, int t, int s, int h, int iz, double* ev) {
    if (t == kLastAge) {
        std::fill(ev, ev + kAssetPoints, 0.0);
        return;
    }
    double w[kNextStates];
    nextStateWeights(model, t, g, h, s, iz, w);
    for (int ja = 0; ja < kAssetPoints; ++ja) ev[ja] = weightedNextValue(model, w, ja, t, g, s);
}

StateInputs taskInputs(const Model& model, int g, int t, int s, int h, int iz, int ix, const AgeScratch& scratch) {
    const Parameters& par = model.par;
    const int slice = (s * kHealthStates + h) * kZetaNodes + iz;
    const double surv = model.survivalProfile(g, t, h, s);
    StateInputs in{};
    in.q = model.qM(g, t, h);
    in.betaSurv = par.beta * surv;
    in.deathWeight = (1 - surv) * par.beta;
    in.ev = scratch.expectedValue.row(s, h, iz);
    in.mu = model.muM(g, t, s, h, iz, ix);
    in.k = splitFactor(par, in.q, in.mu);
    in.floorSpending = scratch.floorSpending(s, h, iz, ix);
    in.terms = &scratch.terms[slice];
    return in;
}

void prepareAge(const Model& model, int g, int t, int aLo, int aHi, AgeScratch& scratch) {
    const Parameters& par = model.par;
    constexpr int kSlices = AgeScratch::kSlices;

    // The floor spending does not depend on assets, the expected value and
    // the continuation terms not on current assets or the current xi node,
    // cash on hand only on income and assets: each is computed once here.
    for (int s = 0; s < kIncomePoints; ++s)
        for (int ia = aLo; ia < aHi; ++ia)
            scratch.cash(s, ia) = cashOnHand(model, g, t, s, ia);
#pragma omp parallel for schedule(static)
    for (int n = 0; n < kSlices * kXiNodes; ++n) {
        const int ix = n % kXiNodes, iz = (n / kXiNodes) % kZetaNodes;
        const int h = (n / (kXiNodes * kZetaNodes)) % kHealthStates, s = n / (kXiNodes * kZetaNodes * kHealthStates);
        scratch.floorSpending(s, h, iz, ix) =
            getFloorSpending(par, model.qM(g, t, h), model.muM(g, t, s, h, iz, ix));
    }
#pragma omp parallel for schedule(dynamic, 1)
    for (int slice = 0; slice < kSlices; ++slice) {
        const int iz = slice % kZetaNodes, h = (slice / kZetaNodes) % kHealthStates;
        const int s = slice / (kZetaNodes * kHealthStates);
        expectedValueRow(model, g, t, s, h, iz, scratch.expectedValue.row(s, h, iz));
        continuationTerms(taskInputs(model, g, t, s, h, iz, 0, scratch), model.beqUtilA, scratch.terms[slice]);
    }
}

void solveAge(Model& model, int g, int t, int aLo, int aHi, AgeScratch& scratch) {
    const Parameters& par = model.par;
    constexpr int kSlices = AgeScratch::kSlices;
    prepareAge(model, g, t, aLo, aHi, scratch);

    // One task per (s, h, iz, ix), over the asset points in ascending order:
    // each state starts its search from the previous points' choices.
#pragma omp parallel for schedule(dynamic, 1)
    for (int n = 0; n < kSlices * kXiNodes; ++n) {
        const int ix = n % kXiNodes, iz = (n / kXiNodes) % kZetaNodes;
        const int h = (n / (kXiNodes * kZetaNodes)) % kHealthStates, s = n / (kXiNodes * kZetaNodes * kHealthStates);
        StateInputs in = taskInputs(model, g, t, s, h, iz, ix, scratch);
        TaskGuess guess;
        for (int ia = aLo; ia < aHi; ++ia) {
            in.cash = scratch.cash(s, ia);
            int chosen = -1;
            const StateRule r = solveState(par, model.aA, model.beqUtilA, in, guess.hint(), &chosen, &guess.memo);
            guess.record(chosen);
            storeRule(model, RuleTable::offset({g, t, s, h, iz, ia, ix}), r);
        }
    }
}

void prepareSolverTables(Model& model) {
    // The kernel's count of candidates and its bounds take the asset grid as
    // strictly ascending.
    assert(std::adjacent_find(model.aA, model.aA + kAssetPoints, [](double a, double b) { return !(a < b); }) ==
           model.aA + kAssetPoints);
    kestrune::bequestUtilityGrid(model.beq, model.aA, kAssetPoints, model.beqUtilA);
    buildMuM(model);
    kestrune::taxBracketBases(model.tax.thresholds, model.tax.rates, model.tax.bases);
}

}  // namespace kestrune45
