#include "kestrune45/profiles.h"

#include <cmath>

#include "common/probability.h"
#include "kestrune45/parameters.h"

namespace kestrune45 {

int periodCount(const double* agevec) { return floorToInt(agevec[2]); }

void writeTimespanCheck(const double* agevec, kestrune::TextWriter& errorFile) {
    if (periodCount(agevec) != kAges) errorFile.printf("Incompatible timespans!!! \n");
}

void buildProfiles(Model& model, const ProfileCoefficients& in) {
    const int T = periodCount(in.agevec);
    const std::size_t varianceOffset = 4 * static_cast<std::size_t>(T);

    // Log income: intercept by (age, sex), quadratic in the permanent-income rank.
    for (int t = 0; t < kAges; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s) {
                const double pi = model.incomeA[s], pi2 = pi * pi;
                const int r = 2 * t + g;
                model.incomeProfile(g, s, t) =
                    std::exp(in.y_pi[2 * r] * pi + in.yprof[r] + in.y_pi[2 * r + 1] * pi2);
            }

    // Survival, health and medical-need moments; the logits are over two periods.
    for (int t = 0; t < kAges; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s) {
                const double pi = model.incomeA[s], pi2 = pi * pi;
                const int r = 2 * t + g;
                const double healthPi = in.heal_pi[2 * r] * pi;
                const double healthPi2 = in.heal_pi[2 * r + 1] * pi2;
                const double y = kestrune::logistic(healthPi + in.hsprobs[4 * t + 2 * g] + healthPi2);
                const double z = kestrune::logistic(healthPi + in.hsprobs[4 * t + 2 * g + 1] + healthPi2);
                const double x = 1 - z;
                const kestrune::HealthStay stay = kestrune::annualHealthTransition(x, y);
                for (int h = 0; h < kHealthStates; ++h) {
                    const int e = 4 * t + 2 * g + h;
                    model.survivalProfile(g, t, h, s) =
                        kestrune::sqrtLogistic(in.mort_pi[2 * r] * pi + in.mortprfs[e] + in.mort_pi[2 * r + 1] * pi2);
                    const double p = (h == 0) ? stay.a : 1 - stay.b;
                    model.healthTransition(g, t, s, h, 0) = p;
                    model.healthTransition(g, t, s, h, 1) = 1 - p;
                    model.muMean(g, t, s, h) =
                        in.mupicoef[2 * r] * pi + in.mu_mean[e] + in.mupicoef[2 * r + 1] * pi2;
                    const double sd = in.mu_stdev[e];
                    model.muStdev(g, t, s, h) =
                        std::sqrt(sd * sd + in.mupicoef[varianceOffset + 2 * r] * pi +
                                  in.mupicoef[varianceOffset + 2 * r + 1] * pi2);
                }
            }

    for (int t = 0; t < kAges; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int h = 0; h < kHealthStates; ++h) model.qM(g, t, h) = in.qcoefs[4 * t + 2 * g + h];

    const Parameters& p = model.par;
    if (p.switchTax == 0)
        for (double& rate : model.tax.rates) rate = 0;
    if (p.switchY == 0)
        for (double& v : model.incomeProfile) v = 0;
    if (p.switchMor == 0)  // the last age keeps its computed survival
        for (int g = 0; g < kSexes; ++g)
            for (int t = 0; t < kLastAge; ++t)
                for (int h = 0; h < kHealthStates; ++h)
                    for (int s = 0; s < kIncomePoints; ++s) model.survivalProfile(g, t, h, s) = 1;
}

void buildProfiles(Model& model, const ModelInputs& in) {
    buildProfiles(model,
                  {in.agevec.data.data(), in.mu_mean.data.data(), in.mu_stdev.data.data(), in.mupicoef.data.data(),
                   in.qcoefs.data.data(), in.mortprfs.data.data(), in.mort_pi.data.data(), in.hsprobs.data.data(),
                   in.heal_pi.data.data(), in.yprof.data.data(), in.y_pi.data.data()});
}

}  // namespace kestrune45
