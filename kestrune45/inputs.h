// The run's input matrices, read from the input directory and checked
// against what their consumers read before anything is solved.
#pragma once

#include <string>

#include "common/matrix_file.h"

namespace kestrune45 {

struct ModelInputs {
    kestrune::Matrix prefvec, asstvec, agevec, swchvec, simvec, medexvec;
    kestrune::Matrix mu_mean, mu_stdev, mupicoef, mortprfs, mort_pi, hsprobs, heal_pi, yprof, y_pi, qcoefs;
};

struct SampleInputs {
    kestrune::Matrix pisim96, agesim96, asim96, ztacdfsim96;
    kestrune::Matrix healsimh, healsimw, marstatsimptr, xicdfsim, epscdfsim;
};

// "NaN", "+infinity" or "-infinity" for a value that is not finite.
std::string nonFiniteName(double v);

// Throws FileError naming the file and the element (flat index from 0) when
// one of elements first .. first + count - 1 is NaN or infinite.
void requireFinite(const std::string& path, const kestrune::Matrix& m, long long first, long long count);

// Reads a matrix file that must hold at least `needed` values.
kestrune::Matrix loadValues(const std::string& dir, const char* name, long long needed);

// job.fmt: the job number (nothing else depends on it); it must be finite.
int readJobNumber(const std::string& dir);

// The sixteen model input files, in reading order, each checked for the
// number of values its consumer reads and for NaN or infinity in every
// element the model reads.
ModelInputs loadModelInputs(const std::string& dir);

// numSim and numSimPeriods of simvec.fmt; both must be at least 0 and the
// panels must fit in a matrix file.
struct SampleSize {
    int numSim;
    int numSimPeriods;
};
SampleSize sampleSize(const std::string& dir, const ModelInputs& inputs);

// The nine simulation input files: numSim values each for the initial
// conditions, (numSimPeriods + 1) x numSim for the histories and draws.
SampleInputs loadSampleInputs(const std::string& dir, SampleSize size);

}  // namespace kestrune45
