// Result text files: profiles, medical need, decision rules and the
// simulated histories with one line per individual.
#pragma once

#include <string>

#include "common/matrix_file.h"
#include "common/run_frame.h"
#include "kestrune45/model.h"
#include "kestrune45/simulation.h"

namespace kestrune45 {

// imcprof1.txt, survivalPro1.txt, profheal1.txt, muM.txt, qM.txt, then the
// five decision-rule files (formatted in parallel, written in order).
void writeProfilesAndRules(const Model& model, const std::string& outputDir, const kestrune::Progress& progress);

// The eleven simulation text files; T = numSimPeriods, N = numSim.
void writeSimulationText(const SimulationPanels& panels, const SimulationInputs& in, int numSim, int numSimPeriods,
                         const std::string& outputDir);

}  // namespace kestrune45
