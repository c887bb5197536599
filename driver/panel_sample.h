// A survey panel's people as a program's own sample: their initial
// conditions in the first observed year, their status and health histories
// as the panel observes them, and uniform draws for the medical shocks from a
// seed, so that a run simulates the panel's people over the panel's years.
// Each program places it in its input files (kestrune45/panel_sample.h,
// kestrune20/panel_sample.h).
//
// Years the panel does not observe:
// - between waves: the status and health of the wave before (a death between
//   two waves happens at the wave that records it);
// - after a person's last row: dead after a dead row; alive, with the last
//   health observed, after a living row, to the end of the sample's periods;
// - a living year with no health: the health observed before it, or, before
//   the first health observed, the first;
// - years after the model's last age: dead (the model has no period there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "numerics/matrix.h"
#include "driver/person_years.h"

namespace kestrune {

// What the program's input set fixes of its sample.
struct PanelSampleShape {
    int firstRow = 0;  // the program's period of a person's first observed year (kestrune20: 1)
    int ageMin = 0;    // the age of model period 0
    int lastAge = 0;   // the age of the model's last period
    std::uint64_t seed = 0;  // of the uniform draws
};

// The sample: per person (numSim values) and per period and person
// ((numSimPeriods + 1) x numSim, row t period t, column i person i).
struct PanelSample {
    int numSim = 0, numSimPeriods = 0;
    std::vector<double> permanentIncome, age, wealth, firstShockDraw;  // per person
    std::vector<double> status;  // 0 dead, 1 man, 2 woman
    std::vector<double> health;  // the program's health state (0 or 1), 0 in dead periods
    std::vector<double> transitoryDraws, persistentDraws;  // uniform draws on (0, 1)
};

// The panel's people in their first observed year (period firstRow; the
// periods before it take that year's values): their permanent-income rank,
// age (the program's initial age: the first observed age - firstRow), wealth
// and sex, their histories by the rules above and draws from the seed (one
// 64-bit Mersenne twister: the first-period draws person by person, then the
// transitory and the persistent draws period by period). numSimPeriods is
// the longest span of a person's rows. Throws InputError naming the table,
// the line and the column for: sex, permanent_income, health or wealth not
// mapped; a person alive in their first observed year without sex or wealth
// there, or without health in any living year; a first observed age whose
// program age lies before ageMin.
PanelSample panelSample(const PersonYearTable& table, const PersonYears& panel, const PanelSampleShape& shape);

// The sample's arrays as the programs' matrices: per person numSim x 1, per
// period and person (numSimPeriods + 1) x numSim.
Matrix peopleMatrix(const PanelSample& sample, const std::vector<double>& values);
Matrix periodsMatrix(const PanelSample& sample, const std::vector<double>& values);

}  // namespace kestrune
