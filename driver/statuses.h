// The marital-status panel as both programs' simulations use it (statuses
// 1 and 2: alive, a man or a woman; 0: dead or absent; 3: not modelled).
#pragma once

namespace kestrune {

// Changes rows[t][i] in place for the individuals iSimmin .. iSimmax - 1 and
// periods 1 .. lastPeriod: with mortality off (switchMor 0) the period-0
// status is carried forward while floor(age + 0.0001) + t stays below
// ageMin + modelPeriods, and is 0 afterwards; then, for a person simulated
// from period 0 (status 1 or 2), every period after a death is a death.
// Applying it twice changes nothing more.
void settleStatuses(double* const* rows, const double* agesim96, int switchMor, int ageMin, int modelPeriods,
                    int lastPeriod, int iSimmin, int iSimmax);

}  // namespace kestrune
