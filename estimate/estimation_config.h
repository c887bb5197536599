// The estimation's TOML file: the program and its inputs, the data moments,
// the parameters with their bounds, and the optimiser.
#pragma once

#include <string>
#include <vector>

#include "estimate/model_runner.h"
#include "estimate/optimiser.h"

namespace kestrune::estimate {

struct ParameterSpec {
    std::string name;
    bool hasStart = false;  // no start: the base inputs' value
    double start = 0;
    double lower = 0;
    double upper = 0;
};

// How the criterion weighs the moments.
enum class Weighting {
    diagonal,  // the inverse variances (the default)
    identity,
    optimal,   // the inverse of the moments' full covariance, regularised where near singular
    file,      // a full matrix from `weights`
    twoStep,   // diagonal for a first estimate, then optimal with Omega re-estimated at it
};

struct EstimationConfig {
    std::string file;                   // the TOML file, as given
    std::string program;                // "kestrune45" or "kestrune20"
    std::string inputs;                 // a named-input TOML or an input directory (resolved)
    std::string solver = "continuous";  // or "exact"
    int threads = 0;                    // 0: all
    std::string data;                   // moment,value,variance (resolved); empty: not given
    std::string weights;                // a full weighting matrix (.fmt or CSV); empty: inverse variances
    std::string dataCovariance;         // the data moments' covariance (moment_covariance.h); empty: diagonal
    Weighting weighting = Weighting::diagonal;  // `weights` given: file
    bool keepCollinear = false;         // collinear = "keep": collinear moments stay (pseudo-inverses)
    double ciLevel = 0.95;              // of the confidence intervals in estimates.csv
    std::string output = "estimate";    // the results' directory (resolved)
    long long minCell = 0;              // fewer living person-periods: the moment is dropped
    long long dataPeople = 0;           // people behind the data moments (0: not given)
    double jacobianStep = 0.01;         // relative step of the central differences
    MomentGroups groups;
    std::vector<ParameterSpec> parameters;
    OptimiserSettings optimiser;
    int starts = 1;
    int gaussNewton = 0;                // Gauss-Newton iterations after the search (0: none)
};

// Reads and checks the file: every key known and of its type, every value
// in its range. Relative paths start at the file's directory. Throws
// InputError "<file>: <key> (line N) <what is wrong>". What only an
// estimation needs (data, data_people, parameters) may be missing here:
// simulate-moments reads the same file; planEstimation refuses it.
EstimationConfig readEstimationConfig(const std::string& path);

}  // namespace kestrune::estimate
