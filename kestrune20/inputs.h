// The matrix files a run reads, with the checks that keep a bad file from
// reaching the solver: every file present and long enough, the simulation
// dimensions usable, and the simulated individuals inside the model.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "driver/input_reader.h"
#include "formats/matrix_file.h"
#include "kestrune20/model.h"

namespace kestrune20 {

// The fifteen model input files, in the order they are read.
struct ModelInputs {
    kestrune::Matrix prefvec, asstvec, agevec, swchvec, simvec, medexvec;
    kestrune::Matrix mnlnmxs, stdlnmxs, mxpicoef, mortprfs, mort_pi, hsprobs, heal_pi, yprof, y_pi;
};

// The ten simulation input files, in the order they are read.
struct SimulationInputs {
    kestrune::Matrix pisim96, agesim96, cohsim96;
    kestrune::Matrix healsimh, healsimw, mstatsim;  // panels: numSimPeriods + 1 rows of numSim
    kestrune::Matrix ztacdfsim96;
    kestrune::Matrix xicdfsim, epscdfsim;  // panels
    kestrune::Matrix rorshk;               // numSimPeriods + 1 return shocks
};

// Every input of a run: the fifteen model input files and the ten simulation
// input files. Each member holds the matrix of the file of the same name
// (kInputFiles).
struct Inputs {
    ModelInputs model;
    SimulationInputs sample;
    std::string dir;  // where the files were read from ("" when built in memory); named in messages
};

// Each input file with its member, in reading order.
using InputFile = kestrune::InputFile<Inputs>;
constexpr std::size_t kInputFileCount = 25;
using InputTable = kestrune::InputTable<Inputs, kInputFileCount>;
extern const InputTable kInputFiles;

// The member holding a file ("prefvec.fmt"), or nullptr for no input file.
inline kestrune::Matrix* inputMatrix(Inputs& in, std::string_view fileName) {
    return kestrune::findInput(kInputFiles, in, fileName);
}

// Reads every input file of the directory in reading order, each checked as
// readModelInputs and readSimulationInputs check it (the individuals are
// checked by the run, once the parameters are unpacked).
Inputs loadInputs(const std::string& iofilesDir);

// The same checks on inputs built in memory, in the same order, with the same
// messages (file names joined to inputs.dir).
void checkInputs(const Inputs& inputs);

// Reads the model inputs and checks that each holds the values the model
// reads, that none of those is NaN or infinite, that the whole numbers among
// them fit an int, that the period count
// is not negative and that the simulation panels' size fits a matrix file.
ModelInputs readModelInputs(const std::string& iofilesPath);

// Reads the simulation inputs and checks their lengths against numSim and
// numSimPeriods.
SimulationInputs readSimulationInputs(const std::string& iofilesPath, const Parameters& par);

// Checks the simulated individuals as the simulation will see them (after the
// mortality switch's carry-forward and death being final): a period-0 status
// of 0, 1, 2 or 3, a health of 0 or 1 in every living period read from a
// health panel, a model period within 0 .. 32 in every living period, and no
// NaN or infinity in an initial condition, a draw or a return shock that the
// simulation reads.
void checkSimulatedIndividuals(const SimulationInputs& sim, const Parameters& par,
                               const std::string& iofilesPath);

}  // namespace kestrune20
