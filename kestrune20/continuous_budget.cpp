/*
 * Computes the budget pieces around one savings choice: next period's terms, the slopes of
 * resources and bequests, and the savings where those slopes jump. continuationTerms comes first,
 * since the resource functions and appendBudgetBends read the income and medical costs it gathers.
 * The bends become nodes of the solver's savings grid, so that no interval between nodes straddles
 * a kink.
 */
#include "kestrune20/continuous_budget.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kestrune20/shocks.h"

namespace kestrune20 {

double ContinuationTerms::resourceSlope(const Model& model, int k, double a) const {
    const double r = model.shocks.rorNodes[k];
    // The chain rule on after-tax income plus savings: a return of 0.05 taxed at 20% gives 0.05 x
    // 0.8 + 1 = 1.04.
    return r * keptShare(model.tax, a * r + income) + 1;
}

ContinuationTerms continuationTerms(const Model& model, int g, int t, int s) {
    ContinuationTerms ct;
    ct.income = model.incomeProfile(g, s, t + 1);
    nextMedicalCosts(model, g, t, s, ct.medical);
    for (int h = 0; h < kHealthStates; ++h) {
        for (int hn = 0; hn < kHealthStates; ++hn) ct.health[h][hn] = model.healthTransition(g, t, s, h, hn);
        const double S = model.survivalProfile(g, t, h, s);
        ct.deathWeight[h] = (1 - S) * model.par.beta;
        ct.survivalWeight[h] = model.par.beta * S;
    }
    return ct;
}

double keptShare(const kestrune::TaxSchedule& tax, double income) {
    if (!(income >= 0)) return 0;
    for (int j = 0; j < kestrune::kTaxThresholds; ++j)
        if (income < tax.thresholds[j]) return 1 - tax.rates[j];
    return 1 - tax.rates[kestrune::kTaxRates - 1];
}

double bequestSlope(const kestrune::BequestSettings& beq, double a, double side) {
    if (beq.phi0 == 0) return 0;
    const double b = kestrune::netBequest(beq, a) + beq.K0;
    // The level comes from `a`, only the tax bracket from `side`; that is how one point can have
    // two slopes.
    const double marginal = beq.nu == 1 ? beq.phi0 / b : beq.phi0 * std::pow(b, -beq.nu);
    return side > beq.exBeq ? marginal * (1 - beq.tauBeq) : marginal;
}

void appendBudgetBends(const Model& model, const ContinuationTerms& ct, double aMax, std::vector<double>& out) {
    auto inside = [&](double a) { return a > 0 && a < aMax; };
    for (int k = 0; k < kReturnNodes; ++k) {
        const double r = model.shocks.rorNodes[k];
        // With a zero return, income does not depend on savings, and the divisions below would
        // fail.
        if (r == 0) continue;
        if (inside(-ct.income / r)) out.push_back(-ct.income / r);
        // Solves a * r + income = T for a: income 10,000, threshold 12,000 and return 0.04 bend at
        // savings of 50,000.
        for (double T : model.tax.thresholds)
            if (inside((T - ct.income) / r)) out.push_back((T - ct.income) / r);
    }
    if (model.beq.phi0 != 0 && model.beq.tauBeq != 0 && inside(model.beq.exBeq)) out.push_back(model.beq.exBeq);

    // Where a term leaves the floor: resources minus its medical costs cross eMin.
    std::array<double, kHealthStates * kZetaNodes * kXiNodes> costs;
    std::copy(&ct.medical[0][0][0], &ct.medical[0][0][0] + costs.size(), costs.begin());
    std::sort(costs.begin(), costs.end());
    // Equal costs bend at the same savings, so each distinct cost is searched once.
    const auto distinct = std::unique(costs.begin(), costs.end());
    const double eMin = model.par.eMin;
    for (int k = 0; k < kReturnNodes; ++k)
        for (auto it = costs.begin(); it != distinct; ++it) {
            const double med = *it;
            auto freed = [&](double a) { return ct.resources(model, k, a) - med > eMin; };
            // No crossing lies inside when the term is already off the floor at zero savings or
            // still on it at aMax.
            if (freed(0) || !freed(aMax)) continue;
            double lo = 0, hi = aMax;
            for (int iter = 0; iter < 200 && hi - lo > 1e-12 * (1 + hi); ++iter) {
                const double mid = 0.5 * (lo + hi);
                (freed(mid) ? hi : lo) = mid;
            }
            // Bends are appended unsorted and may coincide; makeSavingsNodes sorts them and drops
            // near-duplicates.
            out.push_back(0.5 * (lo + hi));
        }
}

}  // namespace kestrune20
