// The distributions the inference needs, from Boost.Math: the regularised
// incomplete gamma functions, the chi-square tail they give (the p-value of
// the test of the over-identifying restrictions) and the normal quantile
// (the confidence intervals).
#pragma once

namespace kestrune::estimate {

// P(a, x) = gamma(a, x) / Gamma(a), lower; Q(a, x) = 1 - P(a, x), upper,
// each computed directly (no cancellation in the small tail). a > 0, x >= 0;
// NaN otherwise.
double regularizedGammaP(double a, double x);
double regularizedGammaQ(double a, double x);

// Pr(chi-square with df degrees of freedom > x) = Q(df / 2, x / 2).
// NaN for df <= 0 or x < 0.
double chiSquareUpperTail(double x, int df);

// The p-quantile of the standard normal; NaN outside (0, 1).
double normalQuantile(double p);

}  // namespace kestrune::estimate
