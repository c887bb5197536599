/*
 * Evaluates the input coefficients at each income point to fill the income, survival, health and
 * medical cost tables by period and sex. The values are computed in full first, then the slot
 * after the last period is set, and the switches overwrite whole tables at the end. That order
 * matters, because a switch applied earlier would be undone by the fill. The income grid must
 * already be in the model.
 */
#include "kestrune20/profiles.h"

#include <cstddef>

#include "numerics/coefficient_profile.h"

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
    // Skips four blocks of T values, 132 when T is 33. The period count read from the file sets
    // only this offset; the loops below run over kPeriods.
    const double* varianceSlopes = mxpicoef + 4 * static_cast<std::ptrdiff_t>(T);  // after the mean's

    for (int t = 0; t < kPeriods; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s)
                model.incomeProfile(g, s, t) = kestrune::profileIncome(y_pi, yprof, t, g, model.incomeA[s]);

    for (int t = 0; t < kPeriods; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s) {
                const double pi = model.incomeA[s];
                // Computed once for each period, sex and income point, as it does not depend on
                // current health; toHealth0 then picks the probability for h.
                const kestrune::HealthStay stay = kestrune::profileHealthStay(heal_pi, hsprobs, t, g, pi);
                for (int h = 0; h < kHealthStates; ++h) {
                    // The tables order their indices differently: survival takes health before
                    // income, the transition takes income before health, and the cost tables put
                    // health ahead of the period.
                    model.survivalProfile(g, t, h, s) = kestrune::profileSurvival(mort_pi, mortprfs, t, g, h, pi);
                    const double toHealth0 = kestrune::toHealth0(stay, h);
                    model.healthTransition(g, t, s, h, 0) = toHealth0;
                    // Taken as the complement so that each row sums to 1: a 0.7 chance of health 0
                    // leaves 0.3 for health 1.
                    model.healthTransition(g, t, s, h, 1) = 1 - toHealth0;
                    model.hcLogMean(g, h, t, s) = kestrune::profileLogMean(mxpicoef, mnlnmxs, t, g, h, pi);
                    model.hcLogSigma(g, h, t, s) = kestrune::profileLogSigma(varianceSlopes, stdlnmxs, t, g, h, pi);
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

    // Clears the rates themselves, so the bracket bases have to be computed from them after this
    // function returns.
    if (par.switchTax == 0)
        for (double& rate : model.tax.rates) rate = 0;
    // Stops short of slot 33, which keeps the income of 1 set above.
    if (par.switchY == 0)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s)
                for (int t = 0; t < kPeriods; ++t) model.incomeProfile(g, s, t) = 0;
    // This switch governs medical costs: at 0 it clears their log mean and log deviation in every
    // model period, and slot 33 is 0 already.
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
