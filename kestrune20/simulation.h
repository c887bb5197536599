// Forward simulation of the sample through the solved consumption rule, with
// the medical costs, Medicaid, the floor transfer and the period's return.
#pragma once

#include <vector>

#include "formats/panel.h"
#include "kestrune20/inputs.h"
#include "kestrune20/model.h"

namespace kestrune20 {

using kestrune::Panel;

// The thirteen simulated panels, in the order they are written.
struct SimulatedPanels {
    Panel cohsim, asstsim, netIncomesim, ztasim, ztaindexsim, xisim, xiindexsim, Medicaidsim, medexsim, conssim,
        beqsim, mssim2, transfersim;
};

// The panels' file names, in the order of SimulatedPanels.
using PanelFile = kestrune::PanelFile<SimulatedPanels>;
// Each panel with its file, in the writing order of the description.
extern const kestrune::PanelTable<SimulatedPanels, 13> kPanelFiles;

// Zero-filled panels with row 0 of cohsim set to the initial cash on hand.
SimulatedPanels makeSimulatedPanels(const Parameters& par, const SimulationInputs& sim);

// The statuses as the simulation uses them, changed in place for the
// individuals iSimmin .. iSimmax - 1: with mortality off the period-0 status
// is carried forward while the person's age stays within the model's 33
// periods and is 0 afterwards; for a person simulated from period 0 (status 1
// or 2) every period after a death is a death.
void settleStatuses(double* const* marstatsimMat, const double* agesim96, const Parameters& par, int iSimmin,
                    int iSimmax);

// Consumption from the rule at (g, tm, h, z) and cash on hand x, interpolated
// in cash on hand and between income points js and js + 1 (weight ws on js).
double ruleConsumption(const Model& model, int g, int tm, int h, int z, double x, int js, double ws);

// Simulates the individuals iSimmin .. iSimmax - 1. rorshk holds the
// realised returns. The inputs must have passed checkSimulatedIndividuals.
void simulate(const Model& model, SimulationInputs& sim, const double* rorshk, SimulatedPanels& out, int iSimmin,
              int iSimmax);

}  // namespace kestrune20
