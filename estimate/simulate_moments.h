// kestrune-estimate simulate-moments: the moments of one run at the base
// parameters in the layout of a data file ("moment,value,variance"), the
// variance of each the bootstrap over the simulated people: how a user makes
// a synthetic data set, and a first weighting matrix from its variances.
#pragma once

#include "formats/tool_results.h"

#include <cstdint>
#include <string>
#include <vector>

#include "numerics/moments.h"
#include "estimate/model_runner.h"

namespace kestrune::estimate {

// The moments of one run with the variance of each one's estimate.
struct SimulatedMoments {
    std::vector<std::string> names;
    std::vector<double> values, variances;  // NaN where a cell is empty (values) or has too few draws (variances)
    std::vector<long long> cells;           // living person-periods behind each moment
    MomentDraws draws;                      // the bootstrap's draws of every moment, in names' order
};

// The moments of a run of `program` over `inputs` (the model runner's
// arguments) at their base parameters, the run and the bootstrap (its draws
// and seed as given) on `threads` threads (0: all). Throws InputError for
// inputs the runner refuses or a run the model refuses (naming its status).
SimulatedMoments momentsAtBase(const std::string& program, const std::string& inputs, const std::string& solver,
                               const MomentGroups& groups, int threads, const BootstrapSettings& bootstrap);

// A data file's rows: the moments kept, and those dropped with the reason
// (one warning line each: "shareOnFloor:70-74:3: variance 0 (...); dropped").
struct DataMoments {
    std::vector<std::string> names;
    std::vector<double> values, variances;
    Matrix covariance;  // of the moments kept, over the bootstrap's draws (its diagonal: variances)
    std::vector<std::string> warnings;
};

// Keeps the moments with at least minCell living person-periods, a value,
// and a finite positive variance; every other is dropped with a warning that
// names it and says why; a kept median on a mass point is warned of
// (kMassPointShare). The covariance is drawCovariance of the moments kept.
DataMoments dataMoments(const SimulatedMoments& simulated, long long minCell);

// A kept median whose value recurs, bit for bit, in this share of its
// bootstrap draws or more is warned of (a mass point under its middle).
constexpr double kMassPointShare = 0.5;

// "moment,value,variance" and a row a moment, each number as the shortest
// decimal that reads back to the same double.
std::string dataMomentsCsv(const DataMoments& data);

// Writes the CSV to `path` and the covariance beside it (covariancePath)
// through staged files, both put in place by one commit once complete (no
// partial file under either name, no link followed). Throws FileError naming
// the path.
void writeDataMoments(const DataMoments& data, const std::string& path, bool sync = true);

// The same results checked before any work against the files a tool reads
// (none of them may be OUT or its covariance), then written by
// writeDataMoments(out, data), which commits.
ToolResultsPlan dataMomentsPlan(const std::string& path, std::vector<std::string> inputs, std::string what,
                                bool sync = true);
void writeDataMoments(ToolResults& out, const DataMoments& data);

}  // namespace kestrune::estimate
