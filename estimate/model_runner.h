// What the estimator asks of a model: the moments one run produces at given
// parameter values. The optimiser, the criterion, the log and the inference
// (estimate/) see only this; the adapters of the two programs (one per
// program, in this folder) fill it from a named-input TOML file or an input
// directory, run lean in process and compute the moments with the run's
// moment code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrune::estimate {

// How moments are grouped (the moment code's own groups).
struct MomentGroups {
    int incomeGroups = 3;                      // 3 (terciles) or 5 (quintiles)
    std::vector<std::pair<int, int>> cohorts;  // age bands [from, to] in the first period; empty: none
};

// One run's moments, in the order of ModelRunner::momentNames().
struct Evaluation {
    int status = 0;                // 0: the run finished; else the program's exit status (2: input refused)
    std::string message;           // the error's one-line message when status != 0
    std::vector<double> moments;   // one value a moment name (NaN where a cell is empty)
    std::vector<long long> cells;  // living person-periods behind each moment
    double seconds = 0;            // wall time of the run and the moments
};

class ModelRunner {
public:
    virtual ~ModelRunner() = default;
    virtual std::string program() const = 0;  // "kestrune45" or "kestrune20"
    // Every moment a run can produce, named "family:ageGroup:group" (with
    // cohorts "family:cohort:ageGroup:group"), in one fixed order.
    virtual const std::vector<std::string>& momentNames() const = 0;
    // Whether moment `moment` (in momentNames() order) is fixed by the
    // simulated sample, not by the solution, so that no parameter moves it
    // (kestrune20's survival, and with it shareAlive, is the sample's).
    virtual bool fixedBySample(std::size_t moment) const {
        (void)moment;
        return false;
    }
    // Whether `name` is a parameter of the program's named inputs, and its
    // value in the base inputs.
    virtual bool hasParameter(const std::string& name) const = 0;
    virtual double baseValue(const std::string& name) const = 0;
    // A lean run (no file written) at the base inputs with `names[k]` set to
    // `values[k]`, on `threads` OpenMP threads (0: all). Thread-safe: several
    // evaluations may run at once from different threads. Never throws for a
    // run the model refuses (status and message instead).
    virtual Evaluation evaluate(const std::vector<std::string>& names, const std::vector<double>& values,
                                int threads) const = 0;
    // Number of simulated people (n_sim of the simulation correction).
    virtual long long simulatedPeople() const = 0;
    // The covariance of the simulated moments at the point (a lean run, then
    // the bootstrap over its people, the default draws and seed): M x M in
    // momentNames() order, row-major, NaN for a pair with too few draws.
    // Empty when the runner has no simulated people to resample (or the run
    // is refused): the inference then scales the data's covariance instead.
    virtual std::vector<double> simulatedCovarianceAt(const std::vector<std::string>& names,
                                                      const std::vector<double>& values, int threads) const {
        (void)names, (void)values, (void)threads;
        return {};
    }
};

// The runner of `program` over `inputs` (a named-input TOML file or an input
// directory), with the simulation's solver ("exact" or "continuous").
// Throws InputError naming what is wrong (unknown program, unreadable inputs).
std::unique_ptr<ModelRunner> makeModelRunner(const std::string& program, const std::string& inputs,
                                             const std::string& solver, const MomentGroups& groups);

struct EstimationConfig;

// kestrune-estimate simulate-moments FILE.toml OUT.csv: the moments of one
// run at the base parameters of config's program and inputs (its solver,
// groups and min_cell), written to outCsv in the data layout
// moment,value,variance through the output staging, on `threads` threads
// (0: all). Each moment dropped (variance 0, cell below min_cell) is passed
// to `warn` by name. Throws InputError or FileError naming what is wrong.
void simulateMoments(const EstimationConfig& config, const std::string& outCsv, int threads,
                     const std::function<void(const std::string&)>& warn);

}  // namespace kestrune::estimate
