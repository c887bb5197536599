// Result text files: profiles, medical need, decision rules and the
// simulated histories with one line per individual.
#pragma once

#include "driver/run_context.h"
#include "driver/run_output.h"
#include "kestrune45/model.h"
#include "kestrune45/simulation.h"

namespace kestrune45 {

// imcprof1.txt, survivalPro1.txt, profheal1.txt, muM.txt and qM.txt.
void writeProfiles(const Model& model, const kestrune::RunOutput& output);

// The five decision-rule files, each line "%22.20f \n" in table order
// (formatted in parallel, written in order); the fast writer.
void writeDecisionRules(const Model& model, const kestrune::RunOutput& output, kestrune::RunReporter& report);

// The eleven simulation text files; T = numSimPeriods, N = numSim.
void writeSimulationText(const SimulationPanels& panels, const SimulationInputs& in, int numSim, int numSimPeriods,
                         const kestrune::RunOutput& output);

}  // namespace kestrune45
