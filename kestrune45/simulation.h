// Forward simulation of the sample from its observed initial conditions and
// histories, with the decision rules interpolated in permanent income and assets.
#pragma once

#include <vector>

#include "formats/panel.h"
#include "kestrune45/model.h"

namespace kestrune45 {

using RowView = std::vector<double*>;  // panel[t][i]: period t, individual i

using kestrune::Panel;

struct SimulationPanels {
    Panel asstsim, cohsim, netIncomesim, ztaindxsim, xiindxsim, ztasim, xisim, totmedexsim, oopmedexsim,
        Medicaidsim, conssim, beqsim, mssim2, qsim, musim, transfersim;
};

// Zero-filled panels of (numSimPeriods + 1) * numSim entries.
SimulationPanels makePanels(int numSim, int numSimPeriods);

// Each panel with the file it is written to, in writing order.
using PanelFile = kestrune::PanelFile<SimulationPanels>;
// Each panel with its file, in the writing order of the description.
extern const kestrune::PanelTable<SimulationPanels, 16> kPanelFiles;

// The sample: initial conditions (numSim values each) and histories and
// draws (row views of numSimPeriods + 1 rows).
struct SimulationInputs {
    const double* ztacdfsim96;
    const double* pisim96;
    const double* agesim96;
    const double* asim96;
    RowView healsimh, healsimw, marstatsimMat, xicdfsim, epscdfsim;
};

// Makes the marital-status panel what the simulation uses: with mortality
// off, period 0's status is carried forward while the person is within the
// model's ages; and once a simulated person is dead, every later period is
// dead. Idempotent.
void prepareStatuses(const Model& model, SimulationInputs& in, int iSimmin, int iSimmax);

// Throws InputError, naming the individual and the period, for a period-0
// status that is none of 0, 1, 2, 3, or a living simulated period whose model
// age index lies outside the tables or whose health is neither 0 nor 1; and
// FileError, naming the file and the element, for a NaN or infinite initial
// condition or draw that the simulation reads. Expects prepared statuses.
void checkSimulationInputs(const Model& model, const SimulationInputs& in, int iSimmin, int iSimmax);

// Simulates individuals [iSimmin, iSimmax) (prepares and checks the statuses
// first, so every error is thrown before the parallel loop).
void simulate(const Model& model, SimulationInputs& in, SimulationPanels& out, int iSimmin, int iSimmax);

}  // namespace kestrune45
