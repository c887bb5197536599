// The results of an estimation in its output directory: estimates.csv,
// estimates_cov.csv, moments.csv, the sensitivities (sensitivity.csv,
// sensitivity_unscaled.csv, sensitivity_drop.csv), summary.txt and the fit
// plots, all put in place together by one commit of the stage.
#pragma once

#include <string>
#include <vector>

#include "formats/output_stage.h"
#include "estimate/estimation.h"

namespace kestrune::estimate {

// What the summary states beside the result.
struct RunFacts {
    std::string program;
    std::string algorithm;
    double wallSeconds = 0;
    int threads = 0;
};

// The names of the files writeResults writes for these targets.
std::vector<std::string> resultFileNames(const MomentTargets& targets);

// A number as the CSV files hold it: the shortest form that reads back to
// the same double ("%.17g"), "nan" and "inf" for the others.
std::string csvNumber(double v);

// A table with a corner name, the column names, then one row a name:
// "<corner>,<c1>,...,<cN>" and "<row>,v1,...,vN".
std::string matrixCsv(const std::string& corner, const std::vector<std::string>& rows,
                      const std::vector<std::string>& columns, const DenseMatrix& m);

// parameter,estimate,std_error,start,lower,upper,ci_lower,ci_upper.
std::string estimatesCsv(const EstimationResult& r);
// The K x K covariance of the estimates: "parameter,<name1>,...,<nameK>",
// a row a parameter in the order of estimates.csv.
std::string estimatesCovCsv(const EstimationResult& r);
std::string momentsCsv(const EstimationResult& r);
std::string sensitivityCsv(const EstimationResult& r);
std::string summaryText(const EstimationResult& r, const RunFacts& facts, const std::vector<std::string>& warnings);

// Writes every result file into `dir` through `stage` (not committed).
void writeResults(OutputStage& stage, const std::string& dir, const EstimationResult& r, const RunFacts& facts,
                  const std::vector<std::string>& warnings);

}  // namespace kestrune::estimate
