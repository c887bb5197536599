#include "kestrune20/euler_errors.h"

#include <algorithm>
#include <cmath>

#include "kestrune20/continuous_budget.h"

namespace kestrune20 {

namespace {

// The j with xA[j] < x <= xA[j+1], held within 0 .. kCashPoints - 2,
// stepping from a nearby interval (the bisection's bracket).
inline int stepBracket(const double* xA, double x, int j) {
    while (j > 0 && !(xA[j] < x)) --j;
    while (j < kCashPoints - 2 && xA[j + 1] < x) ++j;
    return j;
}

// Brackets of the next-period cash on hand of each term, carried from one
// cash point to the next (savings, and so next cash, mostly rise with it).
using TermBrackets = int[kReturnNodes][kHealthStates][kZetaNodes][kXiNodes];

double implied(const Model& model, const ContinuationTerms& ct, int g, int t, int s, int h, int z, int i,
               TermBrackets& bracket) {
    const Shocks& sh = model.shocks;
    const Parameters& par = model.par;
    const double x = model.xA[i];
    const double c = model.consumptionF(g, t, s, h, z, i);
    const double a = x - c;
    double expected = 0;
    if (t + 1 < kPeriods)
        for (int k = 0; k < kReturnNodes; ++k) {
            const double R = ct.resources(model, k, a);
            const double slope = ct.resourceSlope(model, k, a);
            for (int hn = 0; hn < kHealthStates; ++hn) {
                const double mh = par.delta * model.hsA[hn] + 1;
                for (int zn = 0; zn < kZetaNodes; ++zn) {
                    const double p = ct.health[h][hn] * sh.zetaTrans[z * kZetaNodes + zn] * sh.rorTrans[k];
                    const double* rule = model.consumptionF.row(g, t + 1, s, hn, zn);
                    const double* xA = model.xA.data();
                    for (int e = 0; e < kXiNodes; ++e) {
                        const double xn = R - ct.medical[hn][zn][e];
                        if (!(xn > par.eMin)) continue;  // at the floor: more savings change nothing
                        // The rule interpolated as the simulation interpolates it.
                        const int j = bracket[k][hn][zn][e] = stepBracket(xA, xn, bracket[k][hn][zn][e]);
                        const double cn = (xn - xA[j + 1]) * (rule[j] - rule[j + 1]) / (xA[j] - xA[j + 1]) + rule[j + 1];
                        expected += p * sh.xiTrans[e] * slope * mh * std::pow(cn, -par.nu);
                    }
                }
            }
        }
    const double marginal = ct.deathWeight[h] * bequestSlope(model.beq, a, a) + ct.survivalWeight[h] * expected;
    const double mh = par.delta * model.hsA[h] + 1;
    return marginal > 0 ? std::pow(marginal / mh, -1 / par.nu) : HUGE_VAL;
}

void clear(TermBrackets& bracket) {
    for (auto& a : bracket)
        for (auto& b : a)
            for (auto& c : b)
                for (int& j : c) j = 0;
}

}  // namespace

double impliedConsumption(const Model& model, int g, int t, int s, int h, int z, int i) {
    TermBrackets bracket;
    clear(bracket);
    return implied(model, continuationTerms(model, g, t, s), g, t, s, h, z, i, bracket);
}

std::vector<kestrune::EulerErrorSummary> eulerErrors(const Model& model, const ContinuousSolution& solution) {
    // Each (sex, period, income point) sums its own errors; the sums are
    // merged in a fixed order, so the report does not depend on threads.
    constexpr int kSlices = kSexes * kPeriods * kIncomePoints;
    std::vector<kestrune::EulerErrorSummary> parts(kSlices);
#pragma omp parallel for schedule(dynamic, 1)
    for (int slice = 0; slice < kSlices; ++slice) {
        const int g = slice / (kPeriods * kIncomePoints), t = slice / kIncomePoints % kPeriods, s = slice % kIncomePoints;
        const ContinuationTerms ct = continuationTerms(model, g, t, s);
        TermBrackets bracket;
        for (int h = 0; h < kHealthStates; ++h)
            for (int z = 0; z < kZetaNodes; ++z) {
                clear(bracket);
                for (int i = 0; i < kCashPoints; ++i) {
                    if (solution.at(g, t, s, h, z, i) != ChoiceKind::kInterior) continue;
                    const double c = model.consumptionF(g, t, s, h, z, i);
                    const double e = kestrune::eulerErrorLog10(c, implied(model, ct, g, t, s, h, z, i, bracket));
                    if (!std::isnan(e)) parts[slice].add(e);
                }
            }
    }
    std::vector<kestrune::EulerErrorSummary> out(kPeriods);
    for (int t = 0; t < kPeriods; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s) out[t].merge(parts[(g * kPeriods + t) * kIncomePoints + s]);
    return out;
}

}  // namespace kestrune20
