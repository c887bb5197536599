/*
 * Puts domain checks in front of Boost.Math, so an argument outside a function's domain, NaN
 * included, gives NaN before Boost sees it.
 */
#include "estimate/distributions.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>

namespace kestrune::estimate {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool inDomain(double a, double x) { return a > 0 && x >= 0 && std::isfinite(a) && !std::isnan(x); }

}  // namespace

double regularizedGammaP(double a, double x) { return inDomain(a, x) ? boost::math::gamma_p(a, x) : kNaN; }

double regularizedGammaQ(double a, double x) { return inDomain(a, x) ? boost::math::gamma_q(a, x) : kNaN; }

double chiSquareUpperTail(double x, int df) {
    // The test is !(x >= 0) because x < 0 would let a NaN statistic through.
    if (df <= 0 || !(x >= 0)) return kNaN;
    if (std::isinf(x)) return 0;
    try {
        return boost::math::cdf(boost::math::complement(boost::math::chi_squared(df), x));
    } catch (const std::exception&) {  // Boost's evaluation error: no p-value rather than a wrong one
        return kNaN;
    }
}

double normalQuantile(double p) {
    // The quantile is infinite at 0 and 1, so both ends are refused.
    if (!(p > 0 && p < 1)) return kNaN;
    return boost::math::quantile(boost::math::normal(), p);
}

}  // namespace kestrune::estimate
