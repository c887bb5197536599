// A run's simulated panels turned into the moment sample, in memory or from
// a finished run's files. Each program names its own panels and rows
// (kestrune45/moments.h, kestrune20/moments.h).
#pragma once

#include <string>
#include <vector>

#include "formats/matrix_file.h"
#include "formats/model_description.h"
#include "numerics/moments.h"
#include "driver/run_output.h"

namespace kestrune {

// Where a program keeps what the moments read: panel files, each
// (numSimPeriods + 1) * numSim values [period][individual]; the simulated
// periods are the numSimPeriods rows from firstRow.
struct MomentPanelFiles {
    std::string status;  // mssim2: 1 or 2 in period 0 for the people simulated, 0 when dead
    std::string wealth, consumption, oopMedical;
    std::vector<std::string> totalMedical;   // summed, left to right
    std::vector<std::string> floorPayments;  // a person-period with any of them > 0 is on the floor
    int firstRow = 0;
    std::string wealthName;  // "Assets" or "CashOnHand"
    // The model draws total medical spending from the sample's shocks and
    // health (the person does not choose it): the floor's payments only split
    // it between the person and the floor, so the solution never moves the sum.
    bool totalMedicalDrawn = false;
};

// The moment sample of a run's numSim people. Throws InputError when a
// panel or vector is shorter than the run or an age is not a whole number;
// std::out_of_range when a panel is missing.
MomentSample momentSampleOf(int numSim, int numSimPeriods, const Matrix& pisim96, const Matrix& agesim96,
                            const std::vector<NamedPanel>& panels, const MomentPanelFiles& files);

// The same from a finished run of `model` in its input directory: the
// sample's shape (readSampleShape), pisim96.fmt and agesim96.fmt (at least
// numSim values each), and the panels, each holding exactly
// (numSimPeriods + 1) x numSim values. Throws FileError naming the file.
MomentSample loadMomentSample(const std::string& iofilesDir, const ModelDescription& model,
                              const MomentPanelFiles& files);

// Whether the moments of `family` are fixed by the sample: every panel they
// read (the status panel, and the family's own) is a copy the run makes of
// a sample input (the description's copiedFrom), so no parameter of the
// model moves them. shareAlive reads the status panel alone; total medical
// spending, where the model draws it, reads the status panel alone too.
bool familyFixedBySample(MomentFamily family, const MomentPanelFiles& files, const ModelDescription& description);

}  // namespace kestrune
