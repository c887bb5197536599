// kestrune-estimate counterfactual EST_DIR POLICY.toml: the baseline at an
// estimate and each policy of the TOML (parameters scaled or set by name) on
// the estimation's sample and solver, the effect of each policy on every
// moment and its standard error by the delta method.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "estimate/dense_matrix.h"
#include "estimate/evaluator.h"
#include "estimate/model_runner.h"
#include "formats/tool_results.h"

namespace kestrune::estimate {

struct Policy {
    std::string name;                                  // names its rows and plots
    std::vector<std::pair<std::string, double>> scale;  // parameter times factor
    std::vector<std::pair<std::string, double>> set;    // parameter set to a value
};

// How an effect's standard error is formed from the runs around the estimate.
enum class EffectErrors {
    delta,  // sqrt(g' V g), g by central differences in each parameter (the estimation's steps)
    draws,  // sqrt(mean over theta_r of (D(theta_r) - D(estimate))^2), theta_r = estimate +- A z_r, V = A A'
};

struct PolicyFile {
    std::string file;
    std::string solver;  // empty: not given (the estimation's)
    EffectErrors errors = EffectErrors::delta;  // std_error = "delta" | "draws"
    int draws = 25;                              // with "draws": the pairs of points
    long long seed = 1;                          // with "draws": of the normal draws
    std::vector<Policy> policies;
};

// Reads and checks the policies: each [[policy]] with a name (letters,
// digits, '-', '_', '.'; unique; not "baseline") and at least one change,
// every parameter one of `runner`'s, none both scaled and set, every value a
// finite number. Throws InputError "<file>: <what is wrong>".
PolicyFile readPolicyFile(const std::string& path, const ModelRunner& runner);

// The parameters every run of a counterfactual sets: the estimated ones,
// then each policy's others in their order of appearance.
std::vector<std::string> scenarioParameters(const std::vector<std::string>& estimated,
                                            const std::vector<Policy>& policies);

// The point on `names` of the baseline (policy null) or of `policy` when the
// estimated parameters (the first theta.size() names) are at theta: every
// other parameter at its base value, then the policy's changes (a scale of
// the value at theta).
std::vector<double> scenarioPoint(const std::vector<std::string>& names, const std::vector<double>& theta,
                                  const Policy* policy, const ModelRunner& runner);

struct Effect {
    std::string policy, moment;
    double baseline = 0, policyValue = 0, difference = 0, stdError = 0;
};

struct CounterfactualRun {
    int threads = 0;     // of the runs (0: all)
    double jacobianStep = 0.01;
    EffectErrors errors = EffectErrors::delta;
    int draws = 25;       // EffectErrors::draws: the pairs of points
    long long seed = 1;   // EffectErrors::draws: of the normal draws
    long long minCell = 0;
    BatchRunner batch;   // empty: on threads of this process (over scenarioParameters' names)
    std::function<void(const std::string&)> progress;  // a line at each stage; may be empty
};

struct CounterfactualResult {
    std::vector<std::string> moments;       // the runner's moment names
    std::vector<double> baseline;           // at the estimate, a value per moment
    std::vector<std::vector<double>> policies;  // the same, a row per policy
    std::vector<Effect> effects;            // per policy, the moments with cells enough in both runs
    long long runs = 0;
};

// Runs the baseline and each policy at `estimate` and at points around it,
// all in one batch, and gives each difference D its standard error: with
// EffectErrors::delta sqrt(g' cov g), g its derivative in the estimated
// parameters by central differences (2K points); with EffectErrors::draws the
// root mean square change of D from the estimate over `draws` antithetic
// pairs of draws from N(estimate, cov)
// (drawPoints; NaN for every effect when cov is not finite or not positive
// semi-definite). A moment is left out of a policy's effects when
// either run at the estimate has fewer than minCell person-periods or no
// value there. Throws InputError when a run at the estimate fails.
CounterfactualResult runCounterfactual(const ModelRunner& runner, const std::vector<std::string>& names,
                                       const std::vector<double>& estimate, const DenseMatrix& covariance,
                                       const std::vector<Policy>& policies, const CounterfactualRun& run);

// The draws' points: for r = 0 .. draws - 1, estimate + A z_r then
// estimate - A z_r, A cov's axes (covarianceAxes), z_r K standard normals,
// each the normal quantile of a uniform (53 bits of mt19937_64(seed), plus a
// half, times 2^-53) drawn in the order r, then parameter. Empty when cov has
// no axes.
std::vector<std::vector<double>> drawPoints(const std::vector<double>& estimate, const DenseMatrix& cov, int draws,
                                            long long seed);

// effects.csv: policy,moment,baseline,policy_value,difference,std_error.
std::string effectsCsv(const std::vector<Effect>& effects);

}  // namespace kestrune::estimate

namespace kestrune {
struct Manifest;
}

namespace kestrune::estimate {

struct EstimationRecord;

// Refuses policies to be run on another solver than the estimation's:
// InputError naming both.
void checkPolicySolver(const PolicyFile& policies, const EstimationRecord& record);

// The names of the files a counterfactual writes into its directory.
std::vector<std::string> counterfactualFileNames(const CounterfactualResult& r, const std::vector<Policy>& policies);

// Where a counterfactual's results go in `output`: effects.csv, the
// manifest and the plots of `policies` on `moments`, every policy's plots
// ("<policy>_<family>.svg") owned, the estimation's files, its inputs and the
// policy file refused as outputs.
ToolResultsPlan counterfactualResultsPlan(const EstimationRecord& record, const PolicyFile& policies,
                                          const std::vector<std::string>& moments, const std::string& output);

struct CounterfactualOptions {
    std::string output = "counterfactual";  // the results' directory
    int threads = 0;                        // of the runs (0: all)
    BatchRunner batch;                      // empty: on threads of this process
    std::function<void(const std::string&)> progress;
    const Manifest* manifest = nullptr;     // given: written as manifest.json, finished now
};

// The counterfactual of `policies` at the estimate of `record` on `runner`
// (the estimation's program, inputs, solver and groups), its effects.csv,
// each policy's plots and the manifest put in place together in
// options.output, with an earlier counterfactual's files that this one does
// not write removed in the same commit.
CounterfactualResult counterfactualCommand(const EstimationRecord& record, const PolicyFile& policies,
                                           const ModelRunner& runner, const CounterfactualOptions& options);

}  // namespace kestrune::estimate
