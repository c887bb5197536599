// The data moments (CSV: moment,value,variance), the weighting matrix, and
// the choice of the moments an estimation matches.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "estimate/criterion.h"

namespace kestrune::estimate {

struct DataMomentFile {
    std::string file;
    std::vector<std::string> names;
    std::vector<double> values;
    std::vector<double> variances;
    std::vector<int> lines;  // line of each moment in the file
};

// Reads the file: the header "moment,value,variance", then one moment a line
// (lines starting with '#' and empty lines are skipped). Throws FileError
// naming the file and the line for a missing file, another header, a line
// without three fields, a repeated moment, a value that is not a finite
// number, or a variance that is negative or not finite.
DataMomentFile readDataMoments(const std::string& path);

// A full weighting matrix, one row and column a data moment in the data
// file's order: a matrix file (.fmt) or a CSV file. Throws FileError unless
// it is `moments` x `moments`, finite and symmetric.
DenseMatrix readWeights(const std::string& path, int moments);

using WarningFn = std::function<void(const std::string&)>;

// The covariance of the data file's moments from their covariance file
// (moment_covariance.h): it must name the data file's moments in its order
// and hold their variances on its diagonal (to 1e-12 relative: what a
// round trip of the text leaves). Throws FileError naming the file.
DenseMatrix readDataCovariance(const std::string& path, const DataMomentFile& data);

// The targets of an estimation: every data moment the run produces, less
// those of variance 0 (dropped with a warning naming them: they carry no
// weight). The weights are the inverse variances, or the rows and columns
// of `fullWeights` (when not empty) of the moments kept; the covariance the
// rows and columns of `fullCovariance`, or the diagonal of the variances
// when it is empty. Throws InputError naming a moment the run cannot produce.
MomentTargets chooseTargets(const DataMomentFile& data, const std::vector<std::string>& runMoments,
                            const DenseMatrix& fullWeights, const DenseMatrix& fullCovariance,
                            const std::string& program, const WarningFn& warn);

// Keeps the targets at `keep` (their order), the weights' and the
// covariance's rows and columns with them.
void keepTargets(MomentTargets& targets, const std::vector<bool>& keep);

// Drops the targets whose cells (living person-periods, in the run's moment
// order) are empty or below minCell, each with a warning naming it.
void dropSmallCells(MomentTargets& targets, const std::vector<long long>& cells, long long minCell,
                    const WarningFn& warn);

}  // namespace kestrune::estimate
