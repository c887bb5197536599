// kestrune45's simulated sample as the moments see it: wealth is assets
// (asstsim), out-of-pocket medical spending oopmedexsim, total medical
// spending totmedexsim, on the floor with a transfer or a Medicaid payment;
// the simulated periods are rows 0 .. numSimPeriods - 1 (row numSimPeriods
// holds only the assets carried out of the last period).
#pragma once

#include <string>

#include "formats/matrix_file.h"
#include "driver/moment_sample.h"
#include "numerics/moments.h"
#include "kestrune45/description.h"
#include "kestrune45/inputs.h"
#include "kestrune45/run.h"

namespace kestrune45 {

// The panels and rows above.
const kestrune::MomentPanelFiles& momentPanelFiles();

// From a run in memory (a lean run suffices) and the sample it simulated.
inline kestrune::MomentSample momentSample(const Inputs& inputs, const Results& results) {
    return kestrune::momentSampleOf(results.numSim, results.numSimPeriods, inputs.sample.pisim96,
                                    inputs.sample.agesim96, results.panels, momentPanelFiles());
}

// From a finished run's input directory. Throws FileError naming the file
// (a panel must hold exactly (numSimPeriods + 1) x numSim values).
inline kestrune::MomentSample loadMomentSample(const std::string& iofilesDir) {
    return kestrune::loadMomentSample(iofilesDir, description(), momentPanelFiles());
}

}  // namespace kestrune45
