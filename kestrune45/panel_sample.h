// A survey panel's sample (driver/panel_sample.h) in kestrune45's input
// files: the initial assets are the wealth of the first observed year, the
// health history goes to both health files (the status picks the one read).
#pragma once

#include "driver/panel_sample.h"
#include "kestrune45/inputs.h"

namespace kestrune45 {

// Replaces the sample of `in` by the panel's, and the simulation size of its
// simvec by the panel's numSim and numSimPeriods.
void placePanelSample(Inputs& in, const kestrune::PanelSample& sample);

}  // namespace kestrune45
