// The results of an estimation in its output directory: estimates.csv,
// estimates_cov.csv, moments.csv, the sensitivities (sensitivity.csv,
// sensitivity_unscaled.csv, sensitivity_drop.csv), summary.txt and the fit
// plots, all put in place together by one commit of the stage.
#pragma once

#include <string>
#include <vector>

#include "formats/tool_results.h"
#include "estimate/estimation_config.h"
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

// Where an estimation's results go: its output directory, owning every
// result name (the manifest and the fit plots' family included, so that an
// earlier estimation's files leave with the new result), checked against
// every file the estimation reads.
ToolResultsPlan estimationResultsPlan(const EstimationConfig& config, const MomentTargets& targets, bool sync);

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

// Stages every result file in `out` (not committed).
void writeResults(ToolResults& out, const EstimationResult& r, const RunFacts& facts,
                  const std::vector<std::string>& warnings);

}  // namespace kestrune::estimate
