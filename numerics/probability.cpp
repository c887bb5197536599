/*
 * Closed-form conversions: logits to probabilities, and two-period staying probabilities to
 * one-period ones through a quadratic.
 */
#include "numerics/probability.h"

#include <cmath>

namespace kestrune {

double logistic(double x) { return std::exp(x) / (std::exp(x) + 1); }

double sqrtLogistic(double x) { return std::sqrt(std::exp(x) / (std::exp(x) + 1)); }

HealthStay annualHealthTransition(double x, double y) {
    // One-period chain whose two-step diagonal is (y, x).
    const double A = 2 - x - y;
    const double B = 2 * (x - 1);
    const double C = 1 - y - x + y * y;
    // The larger root: x = y = 0.68 gives a = 0.8, not 0.2.
    const double a = (-B + std::sqrt(B * B - 4 * A * C)) / (2 * A);
    const double b = ((1 - y) - (1 - a) * a) / (1 - a);
    return {a, b};
}

}  // namespace kestrune
