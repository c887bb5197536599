#include "fast_kernel.h"

#include <algorithm>
#include <cmath>

#include "fast_consumption.h"
#include "kestrune45/preferences.h"

namespace kestrune45 {

namespace {

constexpr double kRejected = -1e10;
// Relative accuracy of a bisection result: |c + o - X| <= 1e-8 X at its end,
// widened for the rounding of its residual.
constexpr double kSpendTolerance = 1.01e-8;
// Safety factors, far wider than any rounding they cover.
constexpr double kSlopeSlack = 1e-9;
constexpr double kRoundSlack = 1e-12;

struct Evaluated {
    double X, u, slope, v, c, m, o;
};

Evaluated evaluate(const Parameters& par, const StateInputs& in, double X, double cont, double death,
                   double& ratio) {
    Evaluated e;
    e.X = X;
    const double r = par.nuOverOmega;
    const double root = consumptionRoot(in.k, r, X, X * ratio);
    const ConsumptionResult cc = getConsumptionFast(r, in.k, X, root);
    ratio = cc.c / X;
    e.c = cc.c;
    e.o = in.k * cc.cr;  // k * c^(nu/omega), the power the bisection's last step took
    e.m = e.o / in.q;
    // utilityUnchecked for nu != 1, omega != 1, with the consumption power kept.
    const double pc = std::pow(e.c, 1 - par.nu);
    const double uc = pc / (1 - par.nu);
    const double um = std::pow(e.m, 1 - par.omega) / (1 - par.omega);
    e.u = uc + in.mu * um;
    e.v = cont + e.u + death;
    // Marginal utility of spending at the optimal split: that of consumption.
    e.slope = pc / e.c;
    return e;
}

}  // namespace

StateRule solveStateFast(const Parameters& par, const double* aA, const double* beqUtilA, const StateInputs& in,
                         int hint, int* chosen, KernelStats* stats) {
    const double cash = in.cash, k = in.k, F = in.floorSpending;
    if (stats) ++stats->states;
    if (!(cash >= F)) {
        if (chosen) *chosen = 0;
        return solveState(par, aA, beqUtilA, in);
    }
    const double reserve = F * par.switchCMin;
    int n = 0;
    while (n < kAssetPoints && !(cash - aA[n] - reserve <= 0)) ++n;

    // The bound rests on the indirect utility of spending being concave and
    // increasing, with both utilities negative: nu > 1, omega > 1, positive
    // need, price and split factor, positive spending on every candidate.
    const bool boundable = n > 0 && par.nu > 1 && par.omega > 1 && in.mu > 0 && in.q > 0 && k > 0 &&
                           std::isfinite(k) && std::isfinite(cash) && cash - aA[n - 1] > 0 &&
                           std::isfinite(in.betaSurv) && std::isfinite(in.deathWeight);
    if (!boundable) {
        if (stats) ++stats->plainStates;
        StateRule r = solveState(par, aA, beqUtilA, in);
        if (chosen) *chosen = -2;
        return r;
    }

    double cont[kAssetPoints], death[kAssetPoints], both[kAssetPoints], spend[kAssetPoints], ub[kAssetPoints];
    double contAbsMax = 0;
    for (int ja = 0; ja < n; ++ja) {
        cont[ja] = in.betaSurv * in.ev[ja];
        death[ja] = in.deathWeight * beqUtilA[ja];
        if (!std::isfinite(cont[ja]) || !std::isfinite(death[ja])) {
            if (stats) ++stats->plainStates;
            if (chosen) *chosen = -2;
            return solveState(par, aA, beqUtilA, in);
        }
        both[ja] = cont[ja] + death[ja];
        spend[ja] = cash - aA[ja];
        contAbsMax = std::max(contAbsMax, std::fabs(cont[ja]) + std::fabs(death[ja]));
        ub[ja] = INFINITY;
    }

    StateRule best{kRejected, -1, -1, -1, aA[0]};
    int bestJa = -1;
    int next = (hint >= 0 && hint < n) ? hint : n - 1;
    double ratio = 0.5;
    while (true) {
        const double X = spend[next];
        const Evaluated e = evaluate(par, in, X, cont[next], death[next], ratio);
        if (stats) ++stats->evaluations;
        // The plain search keeps the lowest index among equal values, and
        // never takes a value at or below the rejection level.
        if (e.v > best.value || (e.v == best.value && bestJa >= 0 && next < bestJa)) {
            best = {e.v, e.c, e.m, e.o, aA[next]};
            bestJa = next;
        }
        // Tangent of the concave indirect utility at the evaluated spending
        // bounds the utility any other candidate can reach; the bound is
        // widened by the bisection's tolerance on spending and by a margin
        // far above the rounding of every term. Evaluated candidates carry
        // -inf and are never picked again.
        const double slopeHi = e.slope * (1 + kSlopeSlack), slopeLo = e.slope * (1 - kSlopeSlack);
        const double slackRate = slopeHi * kSpendTolerance;
        const double linMax = slopeHi * (cash + X);
        const double margin =
            kRoundSlack * (4 * std::fabs(e.u) + 4 * linMax * (1 + kSpendTolerance) + 2 * contAbsMax);
        const double base = e.u + margin;
        ub[next] = -INFINITY;
        for (int ja = 0; ja < n; ++ja) {
            const double D = spend[ja] - X;
            const double lin = D * (D >= 0 ? slopeHi : slopeLo);
            const double vBound = base + lin + slackRate * (spend[ja] + X) + both[ja];
            ub[ja] = vBound < ub[ja] ? vBound : ub[ja];
        }
        int pick = -1;
        double pickBound = -INFINITY;
        for (int ja = 0; ja < n; ++ja)
            if (ub[ja] > pickBound) {
                pickBound = ub[ja];
                pick = ja;
            }
        // Every remaining candidate's value is strictly below the best.
        if (pick < 0 || pickBound < best.value) break;
        next = pick;
    }
    if (chosen) *chosen = bestJa;
    return best;
}

}  // namespace kestrune45
