// A survey panel's sample (driver/panel_sample.h) in kestrune20's input
// files: the initial cash on hand is the wealth of the first observed year,
// the health history goes to both health files (the status picks the one
// read), and the return shocks are the input set's first numSimPeriods + 1.
#pragma once

#include "driver/panel_sample.h"
#include "kestrune20/inputs.h"

namespace kestrune20 {

// Replaces the sample of `in` by the panel's, and the simulation size of its
// simvec by the panel's numSim and numSimPeriods. Throws InputError when the
// input set holds fewer return shocks than the panel's periods need.
void placePanelSample(Inputs& in, const kestrune::PanelSample& sample);

}  // namespace kestrune20
