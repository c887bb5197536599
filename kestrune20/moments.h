// kestrune20's simulated sample as the moments see it: wealth is cash on
// hand (cohsim), out-of-pocket medical spending medexsim, total medical
// spending medexsim + Medicaidsim, on the floor with a transfer or a Medicaid
// payment; the simulated periods are rows 1 .. numSimPeriods (row 0 is the
// initial cash on hand, before any medical cost).
#pragma once

#include <string>

#include "formats/matrix_file.h"
#include "driver/moment_sample.h"
#include "numerics/moments.h"
#include "kestrune20/description.h"
#include "kestrune20/inputs.h"
#include "kestrune20/run.h"

namespace kestrune20 {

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

}  // namespace kestrune20
