#include "kestrune45/continuous_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "numerics/interp.h"
#include "numerics/maximise.h"
#include "numerics/tax_bequest.h"
#include "kestrune45/preferences.h"

namespace kestrune45 {

namespace {

// The Newton search ends when its step is within this share of cash on hand
// (far below a cent; spending's own split is accurate to 1e-8 of itself).
constexpr double kAssetTolerance = 1e-9;
constexpr int kMaxSlopeEvaluations = 60;
// Rounding margin of a run's value bound.
constexpr double kBoundSlack = 1e-9;

}  // namespace

kestrune::CubicPoint continuationAt(const Model& model, const ContinuationCurve& curve, double a, int r) {
    const Parameters& par = model.par;
    double v = 0, d = 0, k = 0;
    if (!curve.noExpectation) {
        const ContinuationRun& run = curve.run[r];
        const kestrune::CubicPiece& piece =
            run.straight ? run.line
                         : curve.pieces[std::clamp(kestrune::locate(model.aA, a, kAssetPoints), run.pieceLo,
                                                   run.pieceHi - 1)];
        const kestrune::CubicPoint p = kestrune::piecePoint(piece, a);
        if (curve.transformed) {
            // EV = y^(1 - nu) / (1 - nu): EV' = y^-nu y', EV'' = y^-nu (y'' - nu y'^2 / y).
            const double z = NegativePower(par.nu)(p.value);
            v = p.value * z / (1 - par.nu);
            d = z * p.slope;
            k = z * (p.curvature - par.nu * p.slope * p.slope / p.value);
        } else {
            v = p.value;
            d = p.slope;
            k = p.curvature;
        }
        v *= curve.betaSurv;
        d *= curve.betaSurv;
        k *= curve.betaSurv;
    }
    const kestrune::BequestSettings& beq = model.beq;
    if (beq.phi0 != 0 && curve.deathWeight != 0) {
        // The estate tax above the exemption scales the slope of the net bequest.
        const double base = kestrune::netBequest(beq, a) + beq.K0;
        const double db = (a > beq.exBeq) ? 1 - beq.tauBeq : 1;
        double bv, bd;
        if (beq.nu == 1) {
            bv = beq.phi0 * std::log(base);
            bd = beq.phi0 / base * db;
        } else {
            const double z = NegativePower(beq.nu)(base);
            bv = base * z * beq.phi0 / (1 - beq.nu);
            bd = beq.phi0 * z * db;
        }
        const double bk = -beq.nu * bd * db / base;
        v += curve.deathWeight * bv;
        d += curve.deathWeight * bd;
        k += curve.deathWeight * bk;
    }
    return {v, d, k};
}

void buildContinuationCurve(const Model& model, const StateInputs& in, bool lastAge, ContinuationCurve& curve) {
    const Parameters& par = model.par;
    const double* aA = model.aA;
    curve.betaSurv = in.betaSurv;
    curve.deathWeight = in.deathWeight;
    curve.noExpectation = lastAge;
    const double* ev = in.ev;

    // Runs of W's knots along which its secants do not rise.
    double w[kAssetPoints];
    for (int j = 0; j < kAssetPoints; ++j)
        w[j] = (lastAge ? 0.0 : in.betaSurv * ev[j]) + in.deathWeight * model.beqUtilA[j];
    int starts[kAssetPoints + 1], knotRuns = 0;
    starts[0] = 0;
    double lastSecant = INFINITY;
    for (int j = 0; j + 1 < kAssetPoints; ++j) {
        const double secant = (w[j + 1] - w[j]) / (aA[j + 1] - aA[j]);
        if (secant > lastSecant) starts[++knotRuns] = j;  // W bends upwards at knot j
        lastSecant = secant;
    }
    starts[++knotRuns] = kAssetPoints - 1;

    // The cubic of each run on its own.
    double y[kAssetPoints], slopes[kAssetPoints];
    bool transform = !lastAge && par.nu != 1;
    for (int j = 0; j < kAssetPoints && transform; ++j) transform = std::isfinite(ev[j]) && (1 - par.nu) * ev[j] > 0;
    curve.transformed = transform;
    if (!lastAge) {
        for (int j = 0; j < kAssetPoints; ++j)
            y[j] = transform ? std::pow((1 - par.nu) * ev[j], 1 / (1 - par.nu)) : ev[j];
        // The floor holds the value up at no assets: when the line that the
        // knots above the first take down to it passes below the value
        // there, the floor's kink lies inside the first interval, which then
        // is a run of its own.
        double d3[3];
        kestrune::monotoneCubicSlopes(aA + 1, y + 1, 3, d3);
        if (starts[1] > 1 && y[1] + d3[0] * (aA[0] - aA[1]) < y[0]) {
            for (int r = knotRuns; r >= 1; --r) starts[r + 1] = starts[r];
            starts[1] = 1;
            ++knotRuns;
        }
        for (int r = 0; r < knotRuns; ++r) {
            const int lo = starts[r], n = starts[r + 1] - lo + 1;
            kestrune::monotoneCubicPieces(aA + lo, y + lo, n, slopes + lo, curve.pieces + lo);
        }
    }

    curve.runs = 0;
    for (int r = 0; r < knotRuns; ++r) {
        const int lo = starts[r], hi = starts[r + 1];
        const double maxW = *std::max_element(w + lo, w + hi + 1);
        // (Only between two runs of several intervals, or the floor at the
        // bottom: along a stretch of single intervals the data bend upwards
        // at every knot, and the straight pieces through them keep that.)
        const bool leftRun = r == 0 || starts[r] - starts[r - 1] >= 2;
        const bool rightRun = r + 1 < knotRuns && starts[r + 2] - starts[r + 1] >= 2;
        if (!lastAge && hi == lo + 1 && leftRun && rightRun) {
            // A kink interval: the left side's tangent (flat at the bottom of
            // the grid, where the floor holds the value) against the right
            // run's, split where they meet when they meet inside.
            const double a0 = aA[lo], a1 = aA[hi];
            const double dL = lo == 0 ? 0.0 : kestrune::piecePoint(curve.pieces[lo - 1], a0).slope;
            const double dR = curve.pieces[hi].d0;
            const double cross = (y[hi] - y[lo] + dL * a0 - dR * a1) / (dL - dR);
            if (dR > dL && y[hi] + dR * (a0 - a1) <= y[lo] && y[lo] + dL * (a1 - a0) <= y[hi] && cross > a0 &&
                cross < a1) {
                curve.run[curve.runs++] = {a0, cross, lo, hi, true, {a0, y[lo], dL, 0, 0}, maxW};
                curve.run[curve.runs++] = {cross, a1, lo, hi, true, {a1, y[hi], dR, 0, 0}, maxW};
                continue;
            }
        }
        curve.run[curve.runs++] = {aA[lo], aA[hi], lo, hi, false, {}, maxW};
    }
}

StateRule solveStateContinuous(const Model& model, const StateInputs& in, const ContinuationCurve& curve,
                               double start, double* chosen) {
    const Parameters& par = model.par;
    const double* aA = model.aA;
    const double cash = in.cash, F = in.floorSpending, k = in.k, p = par.nuOverOmega;
    if (!(cash >= F)) {
        *chosen = aA[0];
        return scanCandidates(par, aA, model.beqUtilA, in);  // the floor: nothing saved
    }
    const double top = cash - F * par.switchCMin;  // spending must stay above switchCMin F
    if (!(top > 0)) {
        *chosen = aA[0];
        return {kRejected, -1, -1, -1, aA[0]};
    }
    const double hiA = std::min(aA[kAssetPoints - 1], top);

    // The search splits spending by Newton's method on c + k c^p = X, from
    // the last split's tangent (getConsumption's bisection, which the stored
    // rule uses, agrees with it to its tolerance of 1e-8).
    const NegativePower negPow(par.nu);
    double memoX = 0, memoC = 0, memoO = 0;
    auto splitAt = [&](double X) {
        double c = X;
        if (memoC > 0) c = memoC + (X - memoX) / (1 + p * memoO / memoC);
        if (!(c > 0 && c <= X)) c = X;
        double kc = k * std::pow(c, p);
        for (int i = 0; i < 30; ++i) {
            const double r = X - c - kc;
            if (std::fabs(r) <= 1e-14 * X) break;
            double next = c + r / (1 + p * kc / c);
            if (!(next > 0)) next = 0.5 * c;
            if (next > X) next = X;
            c = next;
            kc = k * std::pow(c, p);
        }
        memoX = X, memoC = c, memoO = kc;
        return Split{c, kc};
    };
    // Utility of spending X split by the rule.
    auto spendingUtility = [&](double X) {
        const Split s = splitAt(X);
        return utilityUnchecked(par, s.c, s.o / in.q, in.mu);
    };
    // Slope and curvature of U(cash - a) + W(a); U'(X) is the marginal
    // utility of consumption at the split.
    auto slopeAt = [&](double a, int r) -> kestrune::SlopeCurvature {
        const double X = cash - a;
        if (!(X > 0)) return {-INFINITY, -INFINITY};
        const Split s = splitAt(X);
        const double uc = negPow(s.c);
        const double ucc = -par.nu * uc / s.c / (1 + p * s.o / s.c);
        const kestrune::CubicPoint w = continuationAt(model, curve, a, r);
        return {w.slope - uc, w.curvature + ucc};
    };
    // The best assets on run r's stretch of [0, hiA].
    auto runMaximum = [&](int r) {
        const double A = curve.run[r].lo, B = std::min(curve.run[r].hi, hiA);
        if (!(B > A)) return A;
        auto g = [&](double a) { return slopeAt(a, r); };
        const double tol = kAssetTolerance * cash;
        if (start > A && start < B) {
            // From the neighbour's answer straight away; the ends are looked
            // at only when the search ran into one (no stationary point inside).
            const double x = kestrune::slopeRootMaximise(g, A, B, 0, tol, kMaxSlopeEvaluations, start).x;
            if (x - A <= 4 * tol && !(g(A).slope > 0)) return A;
            if (B - x <= 4 * tol && g(B).slope >= 0) return B;
            return x;
        }
        if (!(g(A).slope > 0)) return A;
        if (g(B).slope >= 0) return B;
        return kestrune::slopeRootMaximise(g, A, B, 0, tol, kMaxSlopeEvaluations).x;
    };
    auto runOf = [&](double a) {
        int r = 0;
        while (r + 1 < curve.runs && curve.run[r].hi < a) ++r;
        return r;
    };
    auto valueOf = [&](double a, int r) {
        return spendingUtility(cash - a) +
               continuationAt(model, curve, a, r).value;
    };

    // The run of the neighbouring state's answer first; another run is
    // searched only when its bound (utility at its least saving plus the
    // largest continuation at its knots) reaches the best value found.
    const int first = std::isnan(start) ? 0 : runOf(std::clamp(start, 0.0, hiA));
    double bestA = runMaximum(first), bestV = valueOf(bestA, first);
    for (int r = 0; r < curve.runs; ++r) {
        if (r == first) continue;
        const double A = curve.run[r].lo;
        if (!(A < hiA) && !(r == 0)) break;
        const double bound = spendingUtility(cash - A) + curve.run[r].maxW;
        if (bound + kBoundSlack * std::fabs(bound) < bestV) continue;
        const double a = runMaximum(r), v = valueOf(a, r);
        if (v > bestV || (v == bestV && a < bestA)) bestA = a, bestV = v;
    }

    // The rule: getConsumption's split of the spending chosen, and its value.
    const double X = cash - bestA;
    const Split s = splitSpending(par, k, X, std::min(X, memoC > 0 ? memoC + (X - memoX) : X));
    const double m = s.o / in.q;
    const int r = runOf(bestA);
    const double v = utilityUnchecked(par, s.c, m, in.mu) +
                     continuationAt(model, curve, bestA, r).value;
    *chosen = bestA;
    return {v, s.c, m, s.o, bestA};
}

void solveAgeContinuous(Model& model, int g, int t, int aLo, int aHi, ContinuousScratch& scratch) {
    constexpr int kSlices = AgeScratch::kSlices;
    prepareAge(model, g, t, aLo, aHi, scratch.age);
#pragma omp parallel for schedule(dynamic, 1)
    for (int slice = 0; slice < kSlices; ++slice) {
        const int iz = slice % kZetaNodes, h = (slice / kZetaNodes) % kHealthStates;
        const int s = slice / (kZetaNodes * kHealthStates);
        buildContinuationCurve(model, taskInputs(model, g, t, s, h, iz, 0, scratch.age), t == kLastAge,
                               scratch.curves[slice]);
    }
    // One task per (s, h, iz, ix), over the asset points in ascending order:
    // each state starts its search where the two before it point.
#pragma omp parallel for schedule(dynamic, 1)
    for (int n = 0; n < kSlices * kXiNodes; ++n) {
        const int ix = n % kXiNodes, slice = n / kXiNodes;
        const int iz = slice % kZetaNodes, h = (slice / kZetaNodes) % kHealthStates;
        const int s = slice / (kZetaNodes * kHealthStates);
        StateInputs in = taskInputs(model, g, t, s, h, iz, ix, scratch.age);
        double last = NAN, before = NAN;
        for (int ia = aLo; ia < aHi; ++ia) {
            in.cash = scratch.age.cash[static_cast<std::size_t>(s) * kAssetPoints + ia];
            const double start = std::isnan(before) ? last : last + (last - before);
            double chosen = 0;
            const StateRule r = solveStateContinuous(model, in, scratch.curves[slice], start, &chosen);
            before = last;
            last = chosen;
            storeRule(model, RuleTable::offset({g, t, s, h, iz, ia, ix}), r);
        }
    }
}


}  // namespace kestrune45
