#include "kestrune45/preferences.h"

#include <cstdio>

#include "common/errors.h"

namespace kestrune45 {

namespace {

void checkCurvatures(const Parameters& par) {
    if (par.nu == 0) {
        std::fputs("getUtility(): passed nu==0, exiting.\n", stdout);
        std::fflush(stdout);
        throw kestrune::RunExit{1};
    }
    if (par.omega == 0) {
        std::fputs("getUtility(): passed omega==0, exiting.\n", stdout);
        std::fflush(stdout);
        throw kestrune::RunExit{1};
    }
}

}  // namespace

double getUtility(const Parameters& par, double c, double m, double mu) {
    checkCurvatures(par);
    return utilityUnchecked(par, c, m, mu);
}

double getFloorSpending(const Parameters& par, double q, double mu) {
    checkCurvatures(par);
    if (par.switchFloor == 0) return par.eMin;
    const double a = std::pow(mu / q, 1 / par.omega);
    double lo = par.eMin / 1000000, hi = 2000000, err = 1;
    double c = 0, m = 0;
    while (err > 1e-9) {
        c = (hi + lo) / 2;
        m = std::pow(c, par.nuOverOmega) * a;
        const double u = utilityUnchecked(par, c, m, mu);
        const double d = (par.uFloor - u) / par.uFloorAbs;  // relative utility shortfall
        const double w = (hi - lo) / c;                     // relative width before narrowing
        if (d > 0)
            lo = c;
        else
            hi = c;
        const double e = std::sqrt(d * d);
        err = (e > w) ? w : e;
    }
    return c + q * m;
}

}  // namespace kestrune45
