#include "kestrune20/profiles.h"

#include <cmath>

#include "common/probability.h"

namespace kestrune20 {

bool periodCountMatches(const Parameters& par) { return par.periodCount == kPeriods; }

void buildProfiles(Model& model, const ModelInputs& in) {
    const Parameters& par = model.par;
    const int T = par.periodCount;

    const double* yprof = in.yprof.data.data();
    const double* y_pi = in.y_pi.data.data();
    const double* mortprfs = in.mortprfs.data.data();
    const double* mort_pi = in.mort_pi.data.data();
    const double* hsprobs = in.hsprobs.data.data();
    const double* heal_pi = in.heal_pi.data.data();
    const double* mnlnmxs = in.mnlnmxs.data.data();
    const double* stdlnmxs = in.stdlnmxs.data.data();
    const double* mxpicoef = in.mxpicoef.data.data();
    const double* varianceCoef = mxpicoef + 4 * static_cast<std::ptrdiff_t>(T);  // after the mean's terms

    // Coefficients are laid out by (period, sex) r = 2t + g and by
    // (period, sex, health) e = 2r + h.
    for (int t = 0; t < kPeriods; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s) {
                const int r = 2 * t + g;
                const double pi = model.incomeA[s];
                const double pi2 = pi * pi;
                model.incomeProfile(g, s, t) = std::exp(y_pi[2 * r] * pi + yprof[r] + y_pi[2 * r + 1] * pi2);
            }

    for (int t = 0; t < kPeriods; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s) {
                const int r = 2 * t + g;
                const double pi = model.incomeA[s];
                const double pi2 = pi * pi;
                // Two-period probabilities of health 0, given health 0 and given health 1 now.
                const double L0 = kestrune::logistic(heal_pi[2 * r] * pi + hsprobs[2 * r] + heal_pi[2 * r + 1] * pi2);
                const double L1 =
                    kestrune::logistic(heal_pi[2 * r] * pi + hsprobs[2 * r + 1] + heal_pi[2 * r + 1] * pi2);
                const kestrune::HealthStay stay = kestrune::annualHealthTransition(1 - L1, L0);
                for (int h = 0; h < kHealthStates; ++h) {
                    const int e = 2 * r + h;
                    model.survivalProfile(g, t, h, s) =
                        kestrune::sqrtLogistic(mort_pi[2 * r] * pi + mortprfs[e] + mort_pi[2 * r + 1] * pi2);
                    const double toHealth0 = h == 0 ? stay.a : 1 - stay.b;
                    model.healthTransition(g, t, s, h, 0) = toHealth0;
                    model.healthTransition(g, t, s, h, 1) = 1 - toHealth0;
                    model.hcLogMean(g, h, t, s) = mxpicoef[2 * r] * pi + mnlnmxs[e] + mxpicoef[2 * r + 1] * pi2;
                    model.hcLogSigma(g, h, t, s) = std::sqrt(stdlnmxs[e] * stdlnmxs[e] + varianceCoef[2 * r] * pi +
                                                             varianceCoef[2 * r + 1] * pi2);
                }
            }

    // The slot after the last period, read by the solver's last period.
    for (int g = 0; g < kSexes; ++g)
        for (int s = 0; s < kIncomePoints; ++s) model.incomeProfile(g, s, kPeriods) = 1;
    for (int g = 0; g < kSexes; ++g)
        for (int h = 0; h < kHealthStates; ++h)
            for (int s = 0; s < kIncomePoints; ++s) {
                model.hcLogMean(g, h, kPeriods, s) = 0;
                model.hcLogSigma(g, h, kPeriods, s) = 0;
            }

    if (par.switchTax == 0)
        for (double& rate : model.tax.rates) rate = 0;
    if (par.switchY == 0)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s)
                for (int t = 0; t < kPeriods; ++t) model.incomeProfile(g, s, t) = 0;
    if (par.switchPrefShifter == 0)
        for (int g = 0; g < kSexes; ++g)
            for (int h = 0; h < kHealthStates; ++h)
                for (int t = 0; t < kPeriods; ++t)
                    for (int s = 0; s < kIncomePoints; ++s) {
                        model.hcLogMean(g, h, t, s) = 0;
                        model.hcLogSigma(g, h, t, s) = 0;
                    }
    // Survival to the last period only: period 32 keeps its computed value.
    if (par.switchMor == 0)
        for (int g = 0; g < kSexes; ++g)
            for (int t = 0; t < kPeriods - 1; ++t)
                for (int h = 0; h < kHealthStates; ++h)
                    for (int s = 0; s < kIncomePoints; ++s) model.survivalProfile(g, t, h, s) = 1;
}

}  // namespace kestrune20
