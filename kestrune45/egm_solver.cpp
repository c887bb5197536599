#include "kestrune45/egm_solver.h"

#include <algorithm>
#include <cmath>

#include "numerics/endogenous_grid.h"
#include "kestrune45/preferences.h"

namespace kestrune45 {

namespace {

// End-of-period asset points per grid interval of a continuation run.
constexpr int kPointsPerInterval = 4;
// Rounding margin of a candidate's value bound, relative to its terms.
constexpr double kBoundSlack = 1e-9;

// c + k c^p = X by Newton's method from guess (close: a neighbouring
// root moved along the inverse's second-order expansion). A step from a
// residual below kFinalResidual lands within rounding of the root (the
// error falls with the residual's square); the medical part is then what
// the budget leaves.
constexpr double kFinalResidual = 1e-7;
Split newtonSplit(double k, double p, double X, double guess) {
    double c = (guess > 0 && guess <= X) ? guess : X;
    for (int i = 0; i < 30; ++i) {
        const double kc = k * std::pow(c, p);
        const double r = X - c - kc;
        if (std::fabs(r) <= 1e-14 * X) return {c, kc};
        double next = c + r / (1 + p * kc / c);
        if (std::fabs(r) <= kFinalResidual * X && next > 0 && next < X) return {next, X - next};
        if (!(next > 0)) next = 0.5 * c;
        if (next > X) next = X;
        c = next;
    }
    return {c, k * std::pow(c, p)};
}

// The consumption at spending X near a known split (c, o) of spending c + o:
// with g = p o / c, dc/dX = 1 / (1 + g) and d2c/dX2 = -(p - 1) (g / c) (dc/dX)^3.
double splitGuess(double p, double c, double o, double X) {
    const double g = p * o / c, slope = 1 / (1 + g), step = X - (c + o);
    return c + step * slope - 0.5 * (p - 1) * (g / c) * slope * slope * slope * step * step;
}

}  // namespace

void buildEgmSlice(const Model& model, const ContinuationCurve& curve, EgmSlice& slice) {
    const Parameters& par = model.par;
    const double* aA = model.aA;
    const double exBeq = model.beq.exBeq;
    const bool exemptionKink = model.beq.phi0 != 0 && curve.deathWeight != 0 && model.beq.tauBeq != 0;
    int n = 0;
    auto add = [&](double a, int r, bool newStretch) {
        const kestrune::CubicPoint w = continuationAt(model, curve, a, r);
        slice.a[n] = a;
        slice.run[n] = r;
        slice.w[n] = w.value;
        slice.dw[n] = w.slope;
        slice.newStretch[n] = newStretch;
        const bool valid = w.slope > 0 && std::isfinite(w.slope) && std::isfinite(w.value);
        slice.valid[n] = valid;
        if (valid) {
            const double c = par.nu == 1 ? 1 / w.slope : std::pow(w.slope, -1 / par.nu);
            slice.c[n] = c;
            slice.cp[n] = std::pow(c, par.nuOverOmega);
            // u_c = c^-nu = W': dc/da' = W'' / u_cc, u_cc = -nu W' / c.
            slice.dcda[n] = -w.curvature * c / (par.nu * w.slope);
            if (!std::isfinite(slice.c[n]) || !std::isfinite(slice.cp[n])) slice.valid[n] = false;
        }
        ++n;
    };
    // The estate tax's exemption between the last point and a: W's slope
    // falls there; a point on each side.
    auto addExemption = [&](double a, int r) {
        if (!(exemptionKink && n > 0 && slice.a[n - 1] <= exBeq && a > exBeq)) return;
        if (slice.a[n - 1] < exBeq) add(exBeq, r, false);
        add(std::nextafter(exBeq, INFINITY), r, true);
    };
    for (int r = 0; r < curve.runs; ++r) {
        const ContinuationRun& run = curve.run[r];
        // The run's knots and the exemption, each interval cut in equal parts.
        double breaks[kAssetPoints + 3];
        int nb = 0;
        breaks[nb++] = run.lo;
        for (int j = 0; j < kAssetPoints; ++j)
            if (aA[j] > run.lo && aA[j] < run.hi) breaks[nb++] = aA[j];
        breaks[nb++] = run.hi;
        bool first = true;
        for (int b = 0; b + 1 < nb; ++b) {
            const double lo = breaks[b], hi = breaks[b + 1];
            for (int i = 0; i < kPointsPerInterval; ++i) {
                const double a = i == 0 ? lo : lo + (hi - lo) * i / kPointsPerInterval;
                if (!first) addExemption(a, r);
                add(a, r, first);
                first = false;
            }
        }
        addExemption(run.hi, r);
        add(run.hi, r, false);
    }
    slice.points = n;
}

void solveTaskEgm(Model& model, int g, int t, int s, int h, int iz, int ix, int aLo, int aHi,
                  const AgeScratch& age, const ContinuationCurve& curve, const EgmSlice& slice) {
    const Parameters& par = model.par;
    const double* aA = model.aA;
    StateInputs in = taskInputs(model, g, t, s, h, iz, ix, age);
    const double k = in.k, p = par.nuOverOmega, F = in.floorSpending;

    // This xi node's endogenous grid: cash on hand x = a' + c + k c^p and
    // da'/dx = 1 / (1 + (dX/dc) dc/da').
    const int n = slice.points;
    std::vector<kestrune::EndogenousPoint> points(n);
    std::vector<unsigned char> newStretch(slice.newStretch, slice.newStretch + n);
    for (int j = 0; j < n; ++j) {
        if (!slice.valid[j]) {
            points[j] = {INFINITY, slice.a[j], NAN};
            if (j + 1 < n) newStretch[j + 1] = 1;
            continue;
        }
        // (The slope where W bends upwards, W'' > 0, is no guide between points:
        // there the chord is used.)
        const double c = slice.c[j], o = k * slice.cp[j];
        const double slope = slice.dcda[j] >= 0 ? 1 / (1 + (1 + p * o / c) * slice.dcda[j]) : NAN;
        points[j] = {slice.a[j] + c + o, slice.a[j], slope};
    }
    std::vector<kestrune::AscendingStretch> segments(std::max(n, 1));
    const int nSegments = kestrune::ascendingStretches(points.data(), n, newStretch.data(), segments.data());
    std::vector<int> cursors(nSegments, 0);
    // Saving nothing is a candidate of its own unless a segment starts there.
    const bool zeroCorner = nSegments == 0 || points[segments[0].first].y != aA[0];

    auto runOf = [&](double a) {
        int r = 0;
        while (r + 1 < curve.runs && curve.run[r].hi < a) ++r;
        return r;
    };
    const NegativePower negPow(par.nu);
    auto medicalUtility = [&](double m) {
        return par.omega == 1 ? std::log(m) : std::pow(m, 1 - par.omega) / (1 - par.omega);
    };
    for (int ia = aLo; ia < aHi; ++ia) {
        in.cash = age.cash(s, ia);
        const double cash = in.cash;
        const std::size_t at = RuleTable::offset({g, t, s, h, iz, ia, ix});
        if (!(cash >= F)) {
            storeRule(model, at, scanCandidates(par, aA, model.beqUtilA, in));  // the floor: nothing saved
            continue;
        }
        const double top = cash - F * par.switchCMin;  // spending must stay above switchCMin F
        if (!(top > 0)) {
            storeRule(model, at, {kRejected, -1, -1, -1, aA[0]});
            continue;
        }
        const double hiA = std::min(aA[kAssetPoints - 1], top);

        // The best candidate evaluated so far: its assets, split, utility,
        // marginal utility and continuation (ties to less saving).
        struct Evaluated {
            double a, v, c, o, u, du, w;
        } best{NAN, -INFINITY, 0, 0, 0, 0, 0};
        auto evaluate = [&](double a, int r, double guess) {
            const double X = cash - a;
            const Split sp = newtonSplit(k, p, X, guess);
            // The utility and its marginal utility c^-nu.
            const double du = negPow(sp.c);
            const double u = (par.nu == 1 ? std::log(sp.c) : sp.c * du / (1 - par.nu)) +
                             in.mu * medicalUtility(sp.o / in.q);
            const double w = continuationAt(model, curve, a, r).value;
            const double v = u + w;
            if (v > best.v || (v == best.v && a < best.a)) best = {a, v, sp.c, sp.o, u, du, w};
            return v;
        };
        // A candidate's split starts from the nearer bracketing point's.
        auto guessNear = [&](const kestrune::StretchChoice& choice, double a) {
            const double X = cash - a;
            int j = choice.bracket;
            if (choice.inside && j + 1 < n && slice.valid[j + 1] &&
                std::fabs(points[j + 1].x - cash) < std::fabs(points[j].x - cash))
                ++j;
            if (!slice.valid[j]) return X;
            return splitGuess(p, slice.c[j], k * slice.cp[j], X);
        };
        auto value = [&](const kestrune::StretchChoice& choice, int seg) {
            const double a = std::min(choice.y, hiA);
            return evaluate(a, a == choice.y ? slice.run[segments[seg].first] : runOf(a), guessNear(choice, a));
        };
        // U lies below its tangent at the best candidate's spending, so a
        // candidate at a segment's end point j can reach at most
        // U* + U'* (a* - a_j) + W_j.
        auto bound = [&](const kestrune::StretchChoice& choice, int) -> double {
            const int j = choice.bracket;
            if (!(slice.a[j] <= hiA) || !slice.valid[j]) return INFINITY;
            const double lin = best.du * (best.a - slice.a[j]);
            return best.u + lin + slice.w[j] +
                   kBoundSlack * (std::fabs(best.u) + std::fabs(lin) + std::fabs(slice.w[j]) + std::fabs(best.w));
        };
        kestrune::bestOverStretches(points.data(), segments.data(), nSegments, cash, cursors.data(), value, bound);
        if (zeroCorner) evaluate(aA[0], 0, cash);
        if (std::isnan(best.a)) {
            storeRule(model, at, {kRejected, -1, -1, -1, aA[0]});
            continue;
        }

        // The rule: the split of the spending chosen (the root of c + k c^p = X
        // to rounding, where getConsumption's bisection stops within 1e-8 of
        // it) and its value.
        storeRule(model, at, {best.v, best.c, best.o / in.q, best.o, best.a});
    }
}

void solveAgeEgm(Model& model, int g, int t, int aLo, int aHi, EgmScratch& scratch) {
    constexpr int kSlices = AgeScratch::kSlices;
    AgeScratch& age = scratch.continuous.age;
    for (int s = 0; s < kIncomePoints; ++s)
        for (int ia = aLo; ia < aHi; ++ia) age.cash(s, ia) = cashOnHand(model, g, t, s, ia);
    // One task per (s, h, iz): its floor spending and expected values, its
    // continuation and endogenous grid, then its eight xi nodes' states (one
    // parallel loop per age: a short age pays for every wait at a barrier).
#pragma omp parallel for schedule(dynamic, 1)
    for (int slice = 0; slice < kSlices; ++slice) {
        const int iz = slice % kZetaNodes, h = (slice / kZetaNodes) % kHealthStates;
        const int s = slice / (kZetaNodes * kHealthStates);
        for (int ix = 0; ix < kXiNodes; ++ix)
            age.floorSpending(s, h, iz, ix) = getFloorSpending(model.par, model.qM(g, t, h), model.muM(g, t, s, h, iz, ix));
        expectedValueRow(model, g, t, s, h, iz, age.expectedValue.row(s, h, iz));
        ContinuationCurve& curve = scratch.continuous.curves[slice];
        buildContinuationCurve(model, taskInputs(model, g, t, s, h, iz, 0, age), t == kLastAge, curve);
        buildEgmSlice(model, curve, scratch.slices[slice]);
        for (int ix = 0; ix < kXiNodes; ++ix)
            solveTaskEgm(model, g, t, s, h, iz, ix, aLo, aHi, age, curve, scratch.slices[slice]);
    }
}

}  // namespace kestrune45
