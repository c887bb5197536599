/*
 * Tabulates consumption utility and bequest utility on the model's grids, so the grids and
 * preference parameters must be in the model before either builder runs.
 */
#include "kestrune20/preferences.h"

#include <cmath>

namespace kestrune20 {

double power(double base, double exponent) {
    if (exponent == 2) return base * base;
    return std::pow(base, exponent);
}

void buildUtilityTable(Model& model) {
    const double delta = model.par.delta;
    const double nu = model.par.nu;
    for (int h = 0; h < kHealthStates; ++h)
        for (int j = 0; j < kConsumptionPoints; ++j) {
            const double m = delta * model.hsA[h] + 1;
            const double c = model.consumA[j];
            // The power form divides by 1 - nu, so nu equal to 1 needs the logarithm instead.
            if (nu == 1)
                model.utilityTable(h, j) = std::log(c) * m;
            else
                model.utilityTable(h, j) = power(c, 1 - nu) * m / (1 - nu);
        }
}

void buildBequestTable(Model& model) {
    for (int i = 0; i < kCashPoints; ++i)
        for (int j = 0; j < kConsumptionPoints; ++j) {
            const double saved = model.xA[i] - model.consumA[j];
            // Stopping here instead of skipping one point relies on consumA rising with j: later
            // points would exceed the cash too.
            if (!(saved >= 0)) break;  // consumption above cash on hand (or not a number)
            model.bequestTable(i, j) = kestrune::bequestUtility(model.beq, kestrune::netBequest(model.beq, saved));
        }
}

}  // namespace kestrune20
