// Utility of consumption and medical goods, the split of total spending
// between them, and the spending the consumption floor guarantees.
#pragma once

#include <cmath>

#include "kestrune45/model.h"

namespace kestrune45 {

// Throws RunExit with status 1 and the message the program prints on
// standard output ("getUtility(): passed nu==0, exiting.\n", or omega) when
// nu or omega is 0.
void requireCurvatures(const Parameters& par);

// Utility of consumption c and medical goods m at medical need mu; checks the
// curvatures first (requireCurvatures).
double getUtility(const Parameters& par, double c, double m, double mu);

// The same utility without the argument checks, for the solver's inner loops
// (nu and omega were checked when the parameters were unpacked).
inline double utilityUnchecked(const Parameters& par, double c, double m, double mu) {
    const double uc = (par.nu == 1) ? std::log(c) : std::pow(c, 1 - par.nu) / (1 - par.nu);
    const double um = (par.omega == 1) ? std::log(m) : std::pow(m, 1 - par.omega) / (1 - par.omega);
    return uc + mu * um;
}

// A bisection on doubles that has not met its tolerance after this many
// halvings has reached a fixed point and would never end (spending that does
// not rise with consumption, from a negative cost factor); it stops there.
// Every bisection that ends on its own ends long before.
constexpr int kMaxBisections = 4096;

// A split of total spending: consumption c and the out-of-pocket medical
// part o = k c^(nu/omega) at c, as getConsumption's bisection ends.
struct Split {
    double c, o;
};

// Consumption c out of total spending X, where out-of-pocket medical spending
// is k * c^(nu/omega): bisection on the relative shortfall of c + o against X.
// Keeps the medical part of the last midpoint, which is that of c.
inline Split bisectSplit(const Parameters& par, double k, double X) {
    double lo = 0, hi = X, err = 1, c = 0, kc = 0;
    for (int n = 0; err > 1e-8 && n < kMaxBisections; ++n) {
        c = (hi + lo) / 2;
        kc = k * std::pow(c, par.nuOverOmega);
        const double d = (X - (kc + c)) / X;
        if (d > 0)
            lo = c;
        else
            hi = c;
        err = std::sqrt(d * d);
    }
    return {c, kc};
}

inline double getConsumption(const Parameters& par, double k, double X) { return bisectSplit(par, k, X).c; }

// getConsumption(par, k, X) and the medical part of its last midpoint, bit for
// bit, computed faster: guess (any value in (0, X], ideally close to the
// answer) starts a Newton search whose residual bounds the root, and the
// bisection then evaluates the power function only at midpoints near it.
Split splitSpending(const Parameters& par, double k, double X, double guess);

// Cost factor of the split for out-of-pocket share q and need mu.
inline double splitFactor(const Parameters& par, double q, double mu) {
    return q * std::pow(mu / q, 1 / par.omega);
}

// Total spending the floor guarantees at out-of-pocket share q and need mu:
// eMin itself, or the spending whose split reaches the utility of the floor.
// nu and omega must not be 0 (unpackParameters has checked them); it throws
// nothing, so that it may run inside parallel loops.
double getFloorSpending(const Parameters& par, double q, double mu);

}  // namespace kestrune45
