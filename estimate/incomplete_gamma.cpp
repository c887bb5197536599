/*
 * Evaluates both tails of the regularised gamma function with whichever expansion converges fast
 * for the arguments: the power series below x = a + 1, the continued fraction from there on. Each
 * tail is read straight from the expansion that yields it and is otherwise 1 minus the other tail.
 * The chi-square tail is the upper one at halved arguments.
 */
#include "estimate/incomplete_gamma.h"

#include <cmath>
#include <limits>

namespace kestrune::estimate {

namespace {

constexpr int kMaxIterations = 100000;
constexpr double kEpsilon = 1e-16;

// x^a e^-x / Gamma(a), in logs so that large a and x do not overflow.
double prefactor(double a, double x) { return std::exp(a * std::log(x) - x - std::lgamma(a)); }

// P(a, x) by its power series, for x < a + 1.
double lowerSeries(double a, double x) {
    double term = 1.0 / a, sum = term;
    for (int n = 1; n < kMaxIterations; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * kEpsilon) break;
    }
    return sum * prefactor(a, x);
}

// Q(a, x) by its continued fraction (modified Lentz), for x >= a + 1.
double upperFraction(double a, double x) {
    constexpr double tiny = 1e-300;
    // Check with a = 1, x = 2: b = 2 and h = 0.5; the first `an` is 0, so delta is 1 and the loop
    // stops; times the prefactor 2e^-2 this gives e^-2.
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < kMaxIterations; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < kEpsilon) break;
    }
    return h * prefactor(a, x);
}

bool valid(double a, double x) { return a > 0 && x >= 0 && std::isfinite(a) && !std::isnan(x); }

}  // namespace

double regularizedGammaP(double a, double x) {
    if (!valid(a, x)) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0) return 0;
    // Must come before the expansions: the prefactor would compute infinity minus infinity, a NaN.
    if (std::isinf(x)) return 1;
    return x < a + 1 ? lowerSeries(a, x) : 1 - upperFraction(a, x);
}

double regularizedGammaQ(double a, double x) {
    if (!valid(a, x)) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0) return 1;
    if (std::isinf(x)) return 0;
    return x < a + 1 ? 1 - lowerSeries(a, x) : upperFraction(a, x);
}

double chiSquareUpperTail(double x, int df) {
    if (df <= 0) return std::numeric_limits<double>::quiet_NaN();
    return regularizedGammaQ(0.5 * df, 0.5 * x);
}

}  // namespace kestrune::estimate
