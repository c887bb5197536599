/*
 * Compares the consumption of the solved rules with the consumption their Euler equation implies,
 * and summarises the log10 errors by age. For each sex and age the floor spendings are tabulated
 * first, then each (s, h, iz) slice is worked through in parallel, reading the rules of this age
 * and of the next. The rules must therefore be complete for all ages before the call.
 */
#include "kestrune45/euler_errors.h"

#include <algorithm>
#include <cmath>

#include "numerics/interp.h"
#include "kestrune45/continuous_solver.h"
#include "kestrune45/preferences.h"
#include "kestrune45/solver.h"

namespace kestrune45 {

double marginalTaxRate(const kestrune::TaxSchedule& tax, double y) {
    // An income equal to a threshold belongs to the bracket above it: with thresholds 100 and 200,
    // y = 100 gives rates[1]. There is one more rate than thresholds, the last for incomes beyond
    // them all.
    for (int k = 0; k < kestrune::kTaxThresholds; ++k)
        if (y < tax.thresholds[k]) return tax.rates[k];
    return tax.rates[kestrune::kTaxThresholds];
}

namespace {

constexpr int kSlices = kIncomePoints * kHealthStates * kZetaNodes;  // (s, h, iz)

// Slope of the utility of the net bequest at estate a.
double bequestSlope(const kestrune::BequestSettings& beq, double a) {
    if (beq.phi0 == 0) return 0;
    const double base = kestrune::netBequest(beq, a) + beq.K0;
    // At exactly exBeq the untaxed slope still applies; with tauBeq = 0.4 it falls from 1 to 0.6
    // just above.
    const double db = (a > beq.exBeq) ? 1 - beq.tauBeq : 1;
    return beq.phi0 * std::pow(base, -beq.nu) * db;
}

// Floor spending of every (s, h, iz, ix) of one age.
void floorTable(const Model& model, int g, int t, std::vector<double>& F) {
    // The index runs in the order of the slice number, so a slice's floors start at slice *
    // kXiNodes and an income point's floors are contiguous.
    for (int s = 0; s < kIncomePoints; ++s)
        for (int h = 0; h < kHealthStates; ++h)
            for (int iz = 0; iz < kZetaNodes; ++iz)
                for (int ix = 0; ix < kXiNodes; ++ix)
                    F[((s * kHealthStates + h) * kZetaNodes + iz) * kXiNodes + ix] =
                        getFloorSpending(model.par, model.qM(g, t, h), model.muM(g, t, s, h, iz, ix));
}

}  // namespace

std::vector<kestrune::EulerErrorSummary> eulerErrors(const Model& model) {
    const Parameters& par = model.par;
    std::vector<kestrune::EulerErrorSummary> perAge(kAges);
    std::vector<double> F(kSlices * kXiNodes), nextF(kSlices * kXiNodes);
    std::vector<kestrune::EulerErrorSummary> perSlice(kSlices);
    for (int g = 0; g < kSexes; ++g)
        for (int t = 0; t < kAges; ++t) {
            floorTable(model, g, t, F);
            // Per income point, the first asset point at which every next state is off the floor.
            int offFloor[kIncomePoints] = {};
            if (t < kLastAge) {
                floorTable(model, g, t + 1, nextF);
                for (int s = 0; s < kIncomePoints; ++s) {
                    // The worst next state decides: if three states leave the floor at points 3, 7
                    // and 5, the result is 7. If some state never does, it is kAssetPoints, and no
                    // state of that income point is measured.
                    int first = 0;
                    for (int n = 0; n < kHealthStates * kZetaNodes * kXiNodes; ++n) {
                        const double f = nextF[s * kHealthStates * kZetaNodes * kXiNodes + n];
                        int ja = 0;
                        while (ja < kAssetPoints && !(cashOnHand(model, g, t + 1, s, ja) >= f)) ++ja;
                        first = std::max(first, ja);
                    }
                    offFloor[s] = first;
                }
            }
#pragma omp parallel for schedule(dynamic, 1)
            // Each thread writes only its own perSlice entry; merging after the loop in slice
            // order keeps the result independent of scheduling.
            for (int slice = 0; slice < kSlices; ++slice) {
                const int iz = slice % kZetaNodes, h = (slice / kZetaNodes) % kHealthStates;
                const int s = slice / (kZetaNodes * kHealthStates);
                const double surv = model.survivalProfile(g, t, h, s);
                const double betaSurv = par.beta * surv, deathWeight = (1 - surv) * par.beta;
                double prob[kHealthStates * kZetaNodes * kXiNodes];
                if (t < kLastAge)
                    for (int hn = 0, n = 0; hn < kHealthStates; ++hn)
                        for (int jz = 0; jz < kZetaNodes; ++jz)
                            for (int jx = 0; jx < kXiNodes; ++jx, ++n)
                                prob[n] = (model.healthTransition(g, t, s, h, hn) *
                                           model.zetaTrans[iz * kZetaNodes + jz]) *
                                          model.xiTrans[jx];
                kestrune::EulerErrorSummary sum;
                const NegativePower negPow(par.nu);
                for (int ia = 0; ia < kAssetPoints; ++ia) {
                    const double cash = cashOnHand(model, g, t, s, ia);
                    for (int ix = 0; ix < kXiNodes; ++ix) {
                        const std::size_t at = RuleTable::offset({g, t, s, h, iz, ia, ix});
                        const double c = model.consumptionF[at], a = model.savingsF[at];
                        const double f = F[slice * kXiNodes + ix];
                        const double top = std::min(model.aA[kAssetPoints - 1], cash - f * par.switchCMin);
                        // At either savings bound the Euler equation need not hold with equality,
                        // and the 1e-12 margin also leaves out savings equal to the upper bound up
                        // to rounding. The negated form skips NaN as well.
                        if (!(cash >= f && a > 0 && a < top * (1 - 1e-12) && c > 0)) continue;
                        double rhs = deathWeight * bequestSlope(model.beq, a);
                        if (t < kLastAge) {
                            const kestrune::GridWeight w = kestrune::interpWeight(model.aA, a, kAssetPoints);
                            if (w.index < offFloor[s]) continue;
                            const double y = model.incomeProfile(g, s, t + 1);
                            // Interest is taxed at the margin of interest plus income: mu_r = 0.04
                            // and a rate of 0.25 give R = 1.03.
                            const double R = 1 + par.mu_r * (1 - marginalTaxRate(model.tax, par.mu_r * a + y));
                            double expected = 0;
                            for (int hn = 0, n = 0; hn < kHealthStates; ++hn)
                                for (int jz = 0; jz < kZetaNodes; ++jz) {
                                    // The weight belongs to the lower grid point: with weight
                                    // 0.25, consumptions 4 and 8 give 7.
                                    const double* c0 = model.consumptionF.row(g, t + 1, s, hn, jz, w.index);
                                    const double* c1 = model.consumptionF.row(g, t + 1, s, hn, jz, w.index + 1);
                                    for (int jx = 0; jx < kXiNodes; ++jx, ++n)
                                        expected += prob[n] * negPow(w.weight * c0[jx] + (1 - w.weight) * c1[jx]);
                                }
                            rhs += betaSurv * R * expected;
                        }
                        // At the last age without a bequest motive rhs is 0, and the negative
                        // power below would be infinite.
                        if (!(rhs > 0)) continue;
                        const double e = kestrune::eulerErrorLog10(c, std::pow(rhs, -1 / par.nu));
                        if (!std::isnan(e)) sum.add(e);
                    }
                }
                perSlice[slice] = sum;
            }
            for (int slice = 0; slice < kSlices; ++slice) perAge[t].merge(perSlice[slice]);
        }
    return perAge;
}

}  // namespace kestrune45
