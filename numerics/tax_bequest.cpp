/*
 * Computes after-tax income by bracket and the utility of a bequest net of estate tax. The bases
 * must be computed once the rates are final and before afterTaxIncome, which taxes only the part
 * of income above the bracket's lower threshold and adds the stored base.
 */
#include "numerics/tax_bequest.h"

#include <cmath>

namespace kestrune {

void taxBracketBases(const double* thresholds, const double* rates, double* bases) {
    bases[0] = (1 - rates[0]) * thresholds[0];
    for (int k = 1; k < kTaxThresholds; ++k)
        bases[k] = (1 - rates[k]) * (thresholds[k] - thresholds[k - 1]) + bases[k - 1];
}

double afterTaxIncome(const TaxSchedule& tax, double y) {
    const double* T = tax.thresholds;
    const double* r = tax.rates;
    const double* B = tax.bases;
    if (!(y >= 0)) return -1;  // negative or not a number
    if (y < T[0]) return (1 - r[0]) * y;
    // With the default schedule, 10250 gives 0.7384 * 4000 + 5771.875 = 8725.475.
    if (y < T[1]) return (1 - r[1]) * (y - T[0]) + B[0];
    if (y < T[2]) return (1 - r[2]) * (y - T[1]) + B[1];
    if (y < T[3]) return (1 - r[3]) * (y - T[2]) + B[2];
    if (y < T[4]) return (1 - r[4]) * (y - T[3]) + B[3];
    if (y < T[5]) return (1 - r[5]) * (y - T[4]) + B[4];
    return (1 - r[6]) * (y - T[5]) + B[5];
}

double netBequest(const BequestSettings& beq, double b) {
    if (b > beq.exBeq) return (1 - beq.tauBeq) * (b - beq.exBeq) + beq.exBeq;
    return b;
}

double bequestUtility(const BequestSettings& beq, double b) {
    // The power form divides by 1 - nu, so nu = 1 needs the logarithm.
    if (beq.nu == 1) return beq.phi0 * std::log(b + beq.K0);
    return std::pow(b + beq.K0, 1 - beq.nu) * beq.phi0 / (1 - beq.nu);
}

void bequestUtilityGrid(const BequestSettings& beq, const double* grid, int n, double* out) {
    for (int i = 0; i < n; ++i) out[i] = bequestUtility(beq, netBequest(beq, grid[i]));
}

}  // namespace kestrune
