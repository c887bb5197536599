// The size of a run's simulated sample: numSim people over numSimPeriods + 1
// periods, as the sample-size vector of the input set (simvec.fmt) gives it.
// The programs, the moment sample, the export, the named inputs, the
// estimator and the Python package all read it here, with one set of
// messages.
#pragma once

#include <optional>
#include <string>

#include "formats/matrix_file.h"
#include "formats/model_description.h"

namespace kestrune {

struct SampleShape {
    int numSim = 0;
    int numSimPeriods = 0;

    // The values of one panel: (numSimPeriods + 1) x numSim.
    long long cells() const { return (static_cast<long long>(numSimPeriods) + 1) * numSim; }
};

// The input file of `model` that gives the sample's size (the one holding
// the elements numSim and numSimPeriods).
const InputFileDescription& sampleShapeFile(const ModelDescription& model);

// numSim and numSimPeriods of `values`, the matrix of model's
// sampleShapeFile, read from `path` (the file as messages name it). Each is
// a whole number an int holds and 0 or more, and a panel of their size fits
// in a matrix file. Throws FileError naming path, at the first fault of:
//   "holds 1 values; it needs numSim and numSimPeriods"
//   "element 0 (numSim) is 1e+10, not a whole number an int can hold"
//   "element 1 (numSimPeriods) is -2; it must be 0 or more"
//   "a panel of (numSimPeriods + 1) x numSim = 3000000000 values does not fit in a matrix file"
SampleShape sampleShape(const ModelDescription& model, const Matrix& values, const std::string& path);

// The same check without a file: the reason above (no path), with shape set
// only when there is none.
std::optional<std::string> sampleShapeFault(const ModelDescription& model, const Matrix& values, SampleShape& shape);

// The same of the model's file in dir, read from there.
SampleShape readSampleShape(const ModelDescription& model, const std::string& dir);

}  // namespace kestrune
