// The covariance of the data moments as a file beside the moments file
// (data.csv -> data_cov.csv): a square CSV whose header is "moment" and the
// moment names, then one row a moment, "<name>,c1,...,cM", in the order of
// the moments file; its diagonal is the moments file's variance column.
#pragma once

#include <string>
#include <vector>

#include "numerics/matrix.h"

namespace kestrune::estimate {

struct MomentCovariance {
    std::vector<std::string> names;
    Matrix covariance;  // M x M, in the order of names
};

// The covariance file's name beside a moments file: "_cov" before the
// extension ("out/data.csv" -> "out/data_cov.csv", "data" -> "data_cov").
std::string covariancePath(const std::string& momentsPath);

// The file's text, each number as formats/csv_writer writes it (an empty
// field where a pair has too few draws).
std::string momentCovarianceCsv(const MomentCovariance& c);

// Reads the file. Throws FileError naming the file and the line for a
// missing file, a header that does not start with "moment" or repeats a
// name, a row whose name is not the header's name at its place, a row of
// another length, an entry that is not a finite number, a matrix that is not
// symmetric or has a negative diagonal, or rows missing.
MomentCovariance readMomentCovariance(const std::string& path);

}  // namespace kestrune::estimate
