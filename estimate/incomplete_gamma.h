// The regularised incomplete gamma functions and the chi-square tail they
// give: the p-value of the test of the over-identifying restrictions.
#pragma once

namespace kestrune::estimate {

// P(a, x) = gamma(a, x) / Gamma(a), lower; Q(a, x) = 1 - P(a, x), upper,
// each computed directly (no cancellation in the small tail). a > 0, x >= 0;
// NaN otherwise.
double regularizedGammaP(double a, double x);
double regularizedGammaQ(double a, double x);

// Pr(chi-square with df degrees of freedom > x) = Q(df / 2, x / 2).
double chiSquareUpperTail(double x, int df);

}  // namespace kestrune::estimate
