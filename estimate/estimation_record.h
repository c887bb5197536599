// A finished estimation read back from its output directory: the TOML it
// ran from (program, inputs, solver, groups), its estimate and, for the
// standard errors of what follows from the estimate, its covariance.
#pragma once

#include <string>
#include <vector>

#include "estimate/dense_matrix.h"
#include "estimate/estimation_config.h"

namespace kestrune::estimate {

struct EstimationRecord {
    std::string dir;
    EstimationConfig config;  // the estimation's TOML as it reads now (unchanged since: checked)
    std::vector<std::string> names;
    std::vector<double> estimate;
};

// Reads dir/manifest.json, the estimation's TOML it names and
// dir/estimates.csv. Throws InputError or FileError naming the file for a
// directory that holds no finished estimation, an input file whose digest is
// not the one recorded (changed since), or a TOML whose solver, program or
// inputs are not those the estimation ran with.
EstimationRecord readEstimationRecord(const std::string& dir);

// Every file a command reading `record` must not write over: the
// estimation's manifest, estimates and covariance, and the files it read.
std::vector<std::string> recordFiles(const EstimationRecord& record);

// Throws FileError naming the output when one of `outputs` (names in `dir`)
// would replace a file of recordFiles(record).
void refuseOutputsOverRecord(const EstimationRecord& record, const std::string& dir,
                             const std::vector<std::string>& outputs);

// dir/estimates_cov.csv (header parameter,<name1>,...,<nameK>, a row a
// parameter in the order of `names`), K x K. Throws FileError naming the file
// for one missing, of other parameters, or holding a value that is no number.
DenseMatrix readEstimatesCovariance(const std::string& dir, const std::vector<std::string>& names);

}  // namespace kestrune::estimate
