// The income-tax schedule, the estate tax and the utility of a bequest.
#pragma once

namespace kestrune {

constexpr int kTaxThresholds = 6;
constexpr int kTaxRates = 7;

// Piecewise-linear income tax. Each program owns one; the profile set-up may
// zero the rates, after which the bases are computed once.
struct TaxSchedule {
    double thresholds[kTaxThresholds] = {6250, 40200, 68400, 93950, 148250, 284700};
    double rates[kTaxRates] = {0.0765, 0.2616, 0.4119, 0.3499, 0.3834, 0.436, 0.4761};
    double bases[kTaxThresholds] = {0, 0, 0, 0, 0, 0};  // after-tax income at each threshold
};

// bases[k]: after-tax income of a pre-tax income equal to thresholds[k].
void taxBracketBases(const double* thresholds, const double* rates, double* bases);

// Income after tax; -1 for a negative (or NaN) income.
double afterTaxIncome(const TaxSchedule& tax, double y);

// Estate-tax and bequest-utility settings, set by each program's parameters.
struct BequestSettings {
    double nu = 0;      // curvature
    double phi0 = 0;    // weight of the bequest motive (already times switchBeq)
    double K0 = 0;      // additive shifter
    double exBeq = 0;   // exemption
    double tauBeq = 0;  // rate above the exemption
};

double netBequest(const BequestSettings& beq, double b);
double bequestUtility(const BequestSettings& beq, double b);
// out[i] = bequestUtility(netBequest(grid[i])).
void bequestUtilityGrid(const BequestSettings& beq, const double* grid, int n, double* out);

}  // namespace kestrune
