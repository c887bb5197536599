// The run's text results (profiles, decision rules, simulated histories) and
// the simulated panels as matrix files.
#pragma once

#include <string>

#include "common/run_frame.h"
#include "kestrune20/inputs.h"
#include "kestrune20/model.h"
#include "kestrune20/simulation.h"

namespace kestrune20 {

// The eighteen text files, in order. The simulated histories are written one
// line per individual; marstatsimMat is the status panel as the simulation
// left it.
void writeTextResults(const Model& model, const SimulatedPanels& panels, const SimulationInputs& sim,
                      const std::string& outputPath, const kestrune::Progress& progress);

// Fails early, before a long solve, when the simulated panels could not be
// written into dir.
void requireWritableDirectory(const std::string& dir);

// The thirteen panels as n x 1 matrix files.
void writePanels(const SimulatedPanels& panels, const std::string& iofilesPath, const kestrune::Progress& progress);

}  // namespace kestrune20
