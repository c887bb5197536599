// The run's input matrices, read from the input directory (or built in
// memory) and checked against what their consumers read before anything is
// solved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "driver/input_reader.h"
#include "formats/matrix_file.h"
#include "formats/sample_shape.h"

namespace kestrune45 {

struct ModelInputs {
    kestrune::Matrix prefvec, asstvec, agevec, swchvec, simvec, medexvec;
    kestrune::Matrix mu_mean, mu_stdev, mupicoef, mortprfs, mort_pi, hsprobs, heal_pi, yprof, y_pi, qcoefs;
};

struct SampleInputs {
    kestrune::Matrix pisim96, agesim96, asim96, ztacdfsim96;
    kestrune::Matrix healsimh, healsimw, marstatsimptr, xicdfsim, epscdfsim;
};

// Every input of a run: job.fmt, the sixteen model input files and the nine
// simulation input files. Each member holds the matrix of the file of the same
// name (kInputFiles), except marstatsimptr, which holds mstatsim.fmt.
struct Inputs {
    kestrune::Matrix job;
    ModelInputs model;
    SampleInputs sample;
    std::string dir;  // where the files were read from ("" when built in memory); named in messages
};

// Each input file with its member, in reading order.
using InputFile = kestrune::InputFile<Inputs>;
constexpr std::size_t kInputFileCount = 26;
using InputTable = kestrune::InputTable<Inputs, kInputFileCount>;
extern const InputTable kInputFiles;

// The member holding a file ("prefvec.fmt"), or nullptr for no input file.
inline kestrune::Matrix* inputMatrix(Inputs& in, std::string_view fileName) {
    return kestrune::findInput(kInputFiles, in, fileName);
}

// Reads every input file of the directory, in reading order, each checked as
// it is read: for the number of values its consumer reads and for NaN or
// infinity in every element the model reads (job.fmt's number too); and the
// simulation dimensions of simvec.fmt. Throws FileError naming the file.
Inputs loadInputs(const std::string& iofilesDir);

// The same checks on inputs built in memory, in the same order, with the same
// messages (file names joined to inputs.dir).
void checkInputs(const Inputs& inputs);

// job.fmt: the job number (nothing else depends on it).
int jobNumber(const Inputs& in);

// The sixteen model input files alone, in reading order, checked as above.
ModelInputs loadModelInputs(const std::string& dir);

// numSim and numSimPeriods of simvec.fmt (kestrune::sampleShape, the file
// named in dir).
using SampleSize = kestrune::SampleShape;
SampleSize sampleSize(const std::string& dir, const ModelInputs& inputs);

// The nine simulation input files: numSim values each for the initial
// conditions, (numSimPeriods + 1) x numSim for the histories and draws.
SampleInputs loadSampleInputs(const std::string& dir, SampleSize size);

}  // namespace kestrune45
