// Bracketing maximisers of a function of one variable. Both are pure
// arithmetic on their arguments: the same function and bracket give the same
// sequence of evaluation points, bit for bit, on any thread.
#pragma once

#include <cmath>

namespace kestrune {

struct Maximum {
    double x;         // the point found
    double value;     // f(x)
    int evaluations;  // calls of f
};

// Brent's method: golden-section steps, replaced by a parabola through the
// three best points whenever that step is sound. Finds a local maximum of f
// on [lo, hi] (the global one when f is unimodal there) to within
// relTol |x| + absTol, evaluating f only strictly inside the bracket and at
// most maxEvaluations times. start, if inside (lo, hi), is the first point
// (a warm start, e.g. the neighbouring problem's answer), with its value
// startValue already known (counted as no evaluation); otherwise the first
// point is the golden-section point of the bracket.
template <class F>
Maximum brentMaximise(F&& f, double lo, double hi, double relTol, double absTol, int maxEvaluations,
                      double start = NAN, double startValue = NAN) {
    constexpr double kGolden = 0.3819660112501051;  // (3 - sqrt 5) / 2
    double a = lo, b = hi;
    int evaluations = 0;
    double x, fx;  // minimising -f: fx = -f(x)
    if (start > a && start < b && !std::isnan(startValue)) {
        x = start;
        fx = -startValue;
    } else {
        x = a + kGolden * (b - a);
        fx = -f(x);
        ++evaluations;
    }
    double w = x, v = x, fw = fx, fv = fx, d = 0, e = 0;
    while (evaluations < maxEvaluations) {
        const double xm = 0.5 * (a + b);
        const double tol1 = relTol * std::fabs(x) + absTol, tol2 = 2 * tol1;
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) break;
        bool golden = true;
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0)
                p = -p;
            else
                q = -q;
            const double eLast = e;
            e = d;
            if (std::fabs(p) < std::fabs(0.5 * q * eLast) && p > q * (a - x) && p < q * (b - x)) {
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = std::copysign(tol1, xm - x);
                golden = false;
            }
        }
        if (golden) {
            e = (x >= xm) ? a - x : b - x;
            d = kGolden * e;
        }
        const double u = (std::fabs(d) >= tol1) ? x + d : x + std::copysign(tol1, d);
        const double fu = -f(u);
        ++evaluations;
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w, fv = fw;
            w = x, fw = fx;
            x = u, fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w, fv = fw;
                w = u, fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u, fv = fu;
            }
        }
    }
    return {x, -fx, evaluations};
}

// The slope and curvature of a function at a point.
struct SlopeCurvature {
    double slope, curvature;
};

struct SlopeRoot {
    double x;         // the stationary point found (or where the search stopped)
    int evaluations;  // calls of g
};

// The maximum of a function whose slope falls through 0 in the bracket: the
// caller has seen slope > 0 at lo and slope < 0 at hi. g(x) returns the slope
// and curvature at x. Newton steps on the slope, kept inside the shrinking
// bracket, with a bisection whenever a step would leave it or would not
// halve the step before last; ends when a step or the bracket is within
// relTol |x| + absTol, after at most maxEvaluations calls. start, if inside
// (lo, hi), is the first point, otherwise the middle.
template <class G>
SlopeRoot slopeRootMaximise(G&& g, double lo, double hi, double relTol, double absTol, int maxEvaluations,
                            double start = NAN) {
    double x = (start > lo && start < hi) ? start : 0.5 * (lo + hi);
    double stepBefore = hi - lo, step = hi - lo;
    int evaluations = 0;
    while (evaluations < maxEvaluations) {
        const SlopeCurvature sc = g(x);
        ++evaluations;
        if (sc.slope > 0)
            lo = x;
        else if (sc.slope < 0)
            hi = x;
        else
            break;
        const double tol = relTol * std::fabs(x) + absTol;
        double next = (sc.curvature < 0) ? x - sc.slope / sc.curvature : NAN;
        if (!(next > lo && next < hi) || std::fabs(next - x) > 0.5 * stepBefore) next = 0.5 * (lo + hi);
        stepBefore = step;
        step = std::fabs(next - x);
        x = next;
        if (step <= tol || hi - lo <= tol) break;
    }
    return {x, evaluations};
}

}  // namespace kestrune
