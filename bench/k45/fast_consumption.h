// getConsumption's bisection replayed exactly, with the power function
// evaluated only near the root. The path of a bisection on [0, X] is fixed by
// the sign of the residual at each midpoint; far from the root that sign (and
// that the loop goes on) is certain from an accurate estimate of the root, so
// only the last few midpoints need the residual itself. The assumed signs are
// verified afterwards at the two assumed points nearest the root; if the
// verification fails the plain bisection runs instead. Same result, bit for bit.
#pragma once

#include <cmath>

#include "kestrune45/preferences.h"

namespace kestrune45 {

// Power-function calls, for the benchmark's statistics.
inline thread_local long long gNewtonPowers = 0, gExactPowers = 0, gVerifyPowers = 0, gFallbacks = 0;

struct ConsumptionResult {
    double c;   // the bisection's result
    double cr;  // c^(nu/omega) as the last iteration computed it
};

// Root of c + k c^r = X by safeguarded Newton, started at guess (0 < guess <= X).
inline double consumptionRoot(double k, double r, double X, double guess, int maxIter = 8) {
    double c = guess;
    for (int it = 0; it < maxIter; ++it) {
        const double cr = std::pow(c, r);
        ++gNewtonPowers;
        const double g = c + k * cr - X;
        const double slope = 1 + r * k * cr / c;
        double next = c - g / slope;
        if (!(next > 0)) next = c / 2;
        if (next > X) next = X;
        // Quadratic convergence: after a step this small the error is ~1e-10
        // of c, far inside the replay's window (and verified there).
        if (std::fabs(next - c) <= 1e-5 * c) return next;
        c = next;
    }
    return c;
}

inline ConsumptionResult getConsumptionPlainWithPower(double r, double k, double X) {
    double lo = 0, hi = X, err = 1, c = 0, cr = 0;
    while (err > 1e-8) {
        c = (hi + lo) / 2;
        cr = std::pow(c, r);
        const double f = k * cr + c;
        const double d = (X - f) / X;
        if (d > 0)
            lo = c;
        else
            hi = c;
        err = std::sqrt(d * d);
    }
    return {c, cr};
}

// The exact result of getConsumption(k, X) for k > 0, X > 0 finite, r > 0.
inline ConsumptionResult getConsumptionFast(double r, double k, double X, double root) {
    // Midpoints farther than the window from the root have |residual| above
    // 1.02e-8, so their sign is that of root - c and the loop goes on.
    // The residual's slope at the root, 1 + r o / c: the window shrinks where
    // medical spending dominates. The verification below guards any error.
    const double slope = 1 + r * (X - root) / root;
    const double window = 1.06e-8 * X / slope;
    double lo = 0, hi = X, err = 1, c = 0, cr = 0;
    double assumedLo = -1, assumedHi = -1;  // assumed points nearest the root
    bool exact = false;
    int iterations = 0;
    while (err > 1e-8) {
        // A wrong estimate can lead the replay away from the root: give up
        // long before the plain loop would need this many steps.
        if (++iterations > 200) return getConsumptionPlainWithPower(r, k, X);
        c = (hi + lo) / 2;
        if (std::fabs(c - root) > window) {
            if (c < root) {
                lo = c;
                assumedLo = c;
            } else {
                hi = c;
                assumedHi = c;
            }
            exact = false;
            continue;  // err stays above 1e-8
        }
        cr = std::pow(c, r);
        ++gExactPowers;
        const double f = k * cr + c;
        const double d = (X - f) / X;
        if (d > 0)
            lo = c;
        else
            hi = c;
        err = std::sqrt(d * d);
        exact = true;
    }
    // Verify the assumptions where they are weakest, with a margin: the true
    // residual is monotone in c, so the rest hold too.
    bool ok = exact;
    if (ok && assumedLo >= 0) {
        const double f = k * std::pow(assumedLo, r) + assumedLo;
        ok = (X - f) / X > 1.02e-8;
    }
    if (ok && assumedHi >= 0) {
        const double f = k * std::pow(assumedHi, r) + assumedHi;
        ok = (X - f) / X < -1.02e-8;
    }
    gVerifyPowers += (assumedLo >= 0) + (assumedHi >= 0);
    if (!ok) {
        ++gFallbacks;
        return getConsumptionPlainWithPower(r, k, X);
    }
    return {c, cr};
}

}  // namespace kestrune45
