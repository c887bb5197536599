// The run's text results: profiles, decision rules and simulated histories.
#pragma once

#include <atomic>

#include "driver/run_output.h"
#include "kestrune20/inputs.h"
#include "kestrune20/model.h"
#include "kestrune20/simulation.h"

namespace kestrune20 {

// imcprof1.txt, survivalPro1.txt, profheal1.txt, hcSingleLogMean1.txt and
// hcSingleSigma1.txt.
void writeProfiles(const Model& model, const kestrune::RunOutput& output);

// valueF.txt, consumptionF.txt and bequestSF.txt (the fast writer). With
// `stop` set (a cancelled run), the writing ends within a batch of chunks and
// the files are left uncommitted.
void writeDecisionRules(const Model& model, const kestrune::RunOutput& output,
                        const std::atomic<bool>* stop = nullptr);

// The ten simulated histories, one line per individual; sim's status panel
// is the one the simulation left.
void writeSimulationText(const Model& model, const SimulatedPanels& panels, const SimulationInputs& sim,
                         const kestrune::RunOutput& output);

}  // namespace kestrune20
