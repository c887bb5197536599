// The terms of the life-cycle profiles from the estimated coefficient files.
// Each file lays its terms out by (period, sex) at r = 2t + g, or by
// (period, sex, health) at e = 2r + h; a slope file holds, for each r, the
// slopes on the permanent-income rank pi at [2r] and on pi * pi at [2r + 1].
// Each profile is one of these terms at a grid point pi; the arithmetic and
// its order are the ones the results are defined by.
#pragma once

#include "numerics/probability.h"

namespace kestrune {

// Income: exp(slopes[2r] pi + base[r] + slopes[2r + 1] pi^2).
double profileIncome(const double* slopes, const double* base, int t, int g, double pi);

// The one-period health chain. base holds, at e = 2r + h, the intercepts of
// the two-period logits of being in health 0 given health h now; the chain's
// two-step stays are (that probability given 0, one minus it given 1).
HealthStay profileHealthStay(const double* slopes, const double* base, int t, int g, double pi);

// Probability of health 0 next period from health h under the chain.
double toHealth0(const HealthStay& stay, int h);

// Survival to the next period: sqrtLogistic(slopes[2r] pi + base[e] + slopes[2r + 1] pi^2).
double profileSurvival(const double* slopes, const double* base, int t, int g, int h, double pi);

// Mean of the log medical term: slopes[2r] pi + base[e] + slopes[2r + 1] pi^2.
double profileLogMean(const double* slopes, const double* base, int t, int g, int h, double pi);

// Its standard deviation: sqrt(sd[e]^2 + slopes[2r] pi + slopes[2r + 1] pi^2),
// the slopes of the variance.
double profileLogSigma(const double* slopes, const double* sd, int t, int g, int h, double pi);

}  // namespace kestrune
