/*
 * Evaluates life-cycle profiles as quadratics in pi, with slopes shared by both health states and
 * intercepts that, except for income, depend on health. Each result then passes through its own
 * transform.
 */
#include "numerics/coefficient_profile.h"

#include <cmath>

namespace kestrune {

namespace {

int sexRow(int t, int g) { return 2 * t + g; }
// For t = 3, g = 1, h = 1 the sex row is 7 and the health row 15.
int healthRow(int t, int g, int h) { return 2 * sexRow(t, g) + h; }

// slopes[2r] pi + intercept + slopes[2r + 1] pi^2, summed left to right.
double quadratic(const double* slopes, int r, double intercept, double pi) {
    // Keep the order of the sum: regrouping floating-point additions can change the last bits.
    const double pi2 = pi * pi;
    return slopes[2 * r] * pi + intercept + slopes[2 * r + 1] * pi2;
}

}  // namespace

double profileIncome(const double* slopes, const double* base, int t, int g, double pi) {
    const int r = sexRow(t, g);
    return std::exp(quadratic(slopes, r, base[r], pi));
}

HealthStay profileHealthStay(const double* slopes, const double* base, int t, int g, double pi) {
    const int r = sexRow(t, g);
    const double from0 = logistic(quadratic(slopes, r, base[healthRow(t, g, 0)], pi));
    const double from1 = logistic(quadratic(slopes, r, base[healthRow(t, g, 1)], pi));
    // Both logits are for health 0, so the stay in health 1 is the complement.
    return annualHealthTransition(1 - from1, from0);
}

double toHealth0(const HealthStay& stay, int h) { return h == 0 ? stay.a : 1 - stay.b; }

double profileSurvival(const double* slopes, const double* base, int t, int g, int h, double pi) {
    return sqrtLogistic(quadratic(slopes, sexRow(t, g), base[healthRow(t, g, h)], pi));
}

double profileLogMean(const double* slopes, const double* base, int t, int g, int h, double pi) {
    return quadratic(slopes, sexRow(t, g), base[healthRow(t, g, h)], pi);
}

double profileLogSigma(const double* slopes, const double* sd, int t, int g, int h, double pi) {
    const int r = sexRow(t, g);
    const double s = sd[healthRow(t, g, h)], pi2 = pi * pi;
    // The slopes shift the variance: s = 0.5 with slope terms totalling -0.09 gives sqrt(0.16) =
    // 0.4. A negative total gives NaN.
    return std::sqrt(s * s + slopes[2 * r] * pi + slopes[2 * r + 1] * pi2);
}

}  // namespace kestrune
