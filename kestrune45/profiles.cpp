/*
 * Turns the estimated coefficient arrays into the age-by-age tables of the model: income,
 * survival, health transitions, medical-need moments and out-of-pocket shares. The work is one
 * pass per table group over age, sex and income rank, each evaluated at the ranks in
 * model.incomeA, so that grid and the parameters must be set beforehand. A final step overwrites
 * whole tables according to the switches in model.par. The overload taking ModelInputs just hands
 * over the raw data pointers.
 */
#include "kestrune45/profiles.h"

#include <cstddef>

#include "numerics/coefficient_profile.h"
#include "formats/whole_number.h"
#include "kestrune45/parameters.h"

namespace kestrune45 {

int periodCount(const double* agevec) { return kestrune::storedInt(agevec[2]); }

void writeTimespanCheck(const double* agevec, kestrune::TextWriter& errorFile) {
    if (periodCount(agevec) != kAges) errorFile.printf("Incompatible timespans!!! \n");
}

void buildProfiles(Model& model, const ProfileCoefficients& in) {
    const int T = periodCount(in.agevec);
    // With T = 33 the variance slopes start at element 132. T serves only this offset here; the
    // loops below run over kAges whatever T is.
    const double* varianceSlopes = in.mupicoef + 4 * static_cast<std::size_t>(T);  // after the mean's

    // Log income quadratic in the permanent-income rank.
    for (int t = 0; t < kAges; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s)
                model.incomeProfile(g, s, t) = kestrune::profileIncome(in.y_pi, in.yprof, t, g, model.incomeA[s]);

    // Survival, health and medical-need moments; the logits are over two periods.
    for (int t = 0; t < kAges; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int s = 0; s < kIncomePoints; ++s) {
                const double pi = model.incomeA[s];
                const kestrune::HealthStay stay = kestrune::profileHealthStay(in.heal_pi, in.hsprobs, t, g, pi);
                for (int h = 0; h < kHealthStates; ++h) {
                    // Mind the index order: survival is stored (g, t, h, s), the tables below it
                    // (g, t, s, h).
                    model.survivalProfile(g, t, h, s) = kestrune::profileSurvival(in.mort_pi, in.mortprfs, t, g, h, pi);
                    const double p = kestrune::toHealth0(stay, h);
                    model.healthTransition(g, t, s, h, 0) = p;
                    model.healthTransition(g, t, s, h, 1) = 1 - p;
                    model.muMean(g, t, s, h) = kestrune::profileLogMean(in.mupicoef, in.mu_mean, t, g, h, pi);
                    model.muStdev(g, t, s, h) = kestrune::profileLogSigma(varianceSlopes, in.mu_stdev, t, g, h, pi);
                }
            }

    // Four values per age, sex before health: t = 3, g = 1, h = 0 reads element 14.
    for (int t = 0; t < kAges; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int h = 0; h < kHealthStates; ++h) model.qM(g, t, h) = in.qcoefs[4 * t + 2 * g + h];

    // The switches come last because they replace values computed above; moved earlier, the loops
    // would overwrite the zeros and ones.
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
    // The pointers fill ProfileCoefficients by position and share one type, so the compiler cannot
    // catch a swapped pair; keep the order of the struct's fields.
    buildProfiles(model,
                  {in.agevec.data.data(), in.mu_mean.data.data(), in.mu_stdev.data.data(), in.mupicoef.data.data(),
                   in.qcoefs.data.data(), in.mortprfs.data.data(), in.mort_pi.data.data(), in.hsprobs.data.data(),
                   in.heal_pi.data.data(), in.yprof.data.data(), in.y_pi.data.data()});
}

}  // namespace kestrune45
