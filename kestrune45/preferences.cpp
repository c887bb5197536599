#include "kestrune45/preferences.h"

#include <algorithm>

#include "base/errors.h"

namespace kestrune45 {

void requireCurvatures(const Parameters& par) {
    if (par.nu == 0) throw kestrune::RunExit(1, "getUtility(): passed nu==0, exiting.\n");
    if (par.omega == 0) throw kestrune::RunExit(1, "getUtility(): passed omega==0, exiting.\n");
}

double getUtility(const Parameters& par, double c, double m, double mu) {
    requireCurvatures(par);
    return utilityUnchecked(par, c, m, mu);
}

namespace {

// Newton's search stops once the relative residual is this small.
constexpr double kNewtonResidual = 2e-9;
// Bound on the rounding error of a computed relative residual (a few units
// in the last place of 1; this is generous).
constexpr double kResidualRounding = 1e-14;
// Distance, relative to X, beyond which a midpoint's residual is certain to
// exceed the bisection's tolerance of 1e-8.
constexpr double kBracketMargin = 1.01e-8;

}  // namespace

// Spending f(c) = k c^p + c rises with slope f'(c) = 1 + k p c^(p-1) >= 1 when
// k >= 0 and p > 0, so a point c with relative residual d = (X - f(c)) / X
// lies within |d| X of the root (a Newton step from it, within a radius its
// size and f's curvature bound), and a midpoint farther than 1.01e-8 X beyond
// that has a residual above the tolerance, of known sign, whatever rounding
// does to it. Such midpoints need no evaluation: the bisection runs through
// them by comparisons alone and evaluates only those near the root, so every
// midpoint, the stopping point and the result are those of the plain
// bisection. Outside the ordinary range the plain bisection runs.
Split splitSpending(const Parameters& par, double k, double X, double guess) {
    const double p = par.nuOverOmega;
    if (!(k >= 0 && p > 0 && X > 0 && X < 1e300 && guess > 0 && guess <= X)) return bisectSplit(par, k, X);
    // Newton's search for the root, ending with a centre c and a radius
    // that the root is known to lie within.
    const double q = std::fabs(p - 1);
    double c = guess, radius = 0;
    // The last point evaluated, g = f' - 1 there, and whether the radius
    // rests on f' >= 1 alone (and may shrink by a better bound on f').
    double anchor = c, gAnchor = 0;
    bool slopeOne = false;
    for (int i = 0;; ++i) {
        const double kc = k * std::pow(c, p);
        const double d = (X - (kc + c)) / X;
        const double g = kc * p / c;  // f'(c) - 1
        anchor = c;
        gAnchor = g;
        if (std::fabs(d) <= kNewtonResidual) {
            radius = (std::fabs(d) + kResidualRounding) * X;
            slopeOne = true;
            break;
        }
        if (i == 8) return bisectSplit(par, k, X);
        const double step = d * X / (g + 1);
        const double next = c + step;
        if (!(next > 0 && next <= X)) return bisectSplit(par, k, X);
        // The step's own error, with no evaluation at next: the root is
        // c + d X / f'(xi) for some xi within tau c of c, and
        // |f'(c) / f'(xi) - 1| <= g |1 - (xi / c)^(p-1)| <= 2 g y.
        const double tau = (std::fabs(d) + kResidualRounding) * X / c;
        const double y = q * tau / (1 - tau);
        if (tau <= 0.01 && y <= 1) {
            const double bound = std::fabs(step) * g * 2 * y * (1 + 1e-6) + 2 * kResidualRounding * X;
            if (bound <= kNewtonResidual * X) {
                c = next;
                radius = bound;
                break;
            }
        }
        c = next;
    }
    // Across the bracket f' >= fMin: g moves from its value at the anchor
    // by a factor (x / anchor)^(p-1), within 2 y of 1 (as above).
    double fMin = 1;
    const double rho = (std::fabs(c - anchor) + radius + kBracketMargin * X) / anchor;
    const double y = q * rho / (1 - rho);
    if (rho < 0.01 && y <= 0.25) fMin = 1 + gAnchor * (1 - 2 * y) * (1 - 1e-12);
    const double reach = (slopeOne ? radius / fMin : radius) + kBracketMargin * X / fMin;
    const double cLow = c - reach, cHigh = c + reach;

    double lo = 0, hi = X, err = 1, mid = 0, kc = 0;
    int n = 0;
    while (err > 1e-8 && n < kMaxBisections) {
        // Midpoints outside [cLow, cHigh]: residual above +1e-8 below the
        // bracket, below -1e-8 above it. Selects, not branches: the path
        // through these midpoints is as good as random.
        for (; n < kMaxBisections; ++n) {
            mid = (hi + lo) / 2;
            // Inside the bracket: one comparison, so the only branch is the
            // well-predicted exit (the sign of a difference of doubles is
            // exact).
            if (std::min(mid - cLow, cHigh - mid) > 0) break;
            const bool below = mid <= cLow;
            lo = below ? mid : lo;
            hi = below ? hi : mid;
        }
        if (n == kMaxBisections) break;
        kc = k * std::pow(mid, p);
        const double r = (X - (kc + mid)) / X;
        if (r > 0)
            lo = mid;
        else
            hi = mid;
        err = std::sqrt(r * r);
        ++n;
    }
    return {mid, kc};
}

double getFloorSpending(const Parameters& par, double q, double mu) {
    if (par.switchFloor == 0) return par.eMin;
    const double a = std::pow(mu / q, 1 / par.omega);
    double lo = par.eMin / 1000000, hi = 2000000, err = 1;
    double c = 0, m = 0;
    while (err > 1e-9) {
        c = (hi + lo) / 2;
        m = std::pow(c, par.nuOverOmega) * a;
        const double u = utilityUnchecked(par, c, m, mu);
        const double d = (par.uFloor - u) / par.uFloorAbs;  // relative utility shortfall
        const double w = (hi - lo) / c;                     // relative width before narrowing
        if (d > 0)
            lo = c;
        else
            hi = c;
        const double e = std::sqrt(d * d);
        err = (e > w) ? w : e;
    }
    return c + q * m;
}

}  // namespace kestrune45
