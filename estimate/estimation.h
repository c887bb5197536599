// One estimation by the method of simulated moments: the checks before any
// run, the search (one start or a multi-start), and the inference at the
// estimate.
#pragma once

#include <string>
#include <vector>

#include "estimate/criterion.h"
#include "estimate/data_moments.h"
#include "estimate/estimation_config.h"
#include "estimate/evaluator.h"
#include "estimate/inference.h"
#include "estimate/model_runner.h"
#include "estimate/moment_set.h"
#include "estimate/parameter_set.h"

namespace kestrune::estimate {

// The file name of the evaluation log in the output directory.
constexpr const char* kEvaluationLogName = "evaluations.sqlite";

// What an estimation runs with, checked against the model before any run.
struct EstimationPlan {
    ParameterSet parameters;
    MomentTargets targets;  // before the cells of the pilot run drop any
    bool fullCovariance = false;  // the data's covariance file read (else its diagonal)
};

// Checks the configuration against the model and reads the data: a
// parameter the model does not have, a start outside its bounds, the data
// file and its moments, the weights, data_people. Throws InputError or
// FileError naming the file and what is wrong; warns of each moment dropped.
EstimationPlan planEstimation(const EstimationConfig& config, const ModelRunner& runner, const WarningFn& warn);

struct EstimationResult {
    ParameterSet parameters;
    std::vector<double> estimate;
    MomentTargets targets;       // the moments matched
    std::vector<double> fitted;  // the targets' simulated values at the estimate
    double criterion = 0;
    Inference inference;
    std::vector<double> steps;  // of the central differences
    double jacobianStep = 0;    // relative
    long long evaluations = 0;  // points in the log
    long long runs = 0;         // of them run now (the rest replayed from the log)
    long long replayed = 0;
    long long failed = 0;
    int starts = 1;
    int bestStart = 1;
    std::string stopReason;  // of the best start
    int gaussNewtonIterations = 0;  // after the search (0: none asked)
    int gaussNewtonMoves = 0;       // of them, those that found a better point
    std::string gaussNewtonStop;
    long long simulatedPeople = 0;
    long long dataPeople = 0;
    bool fullCovariance = false;    // Omega from the covariance file (else the variances alone)
    bool simulatedCovariance = false;  // the simulation's covariance at the estimate added (else c Omega)
    MomentSetReport momentSet;      // what the cleaning of the moment set did
    std::string weighting;          // the summary's line on W
    bool twoStep = false;           // weighting = "two-step": the rest is the second stage's
    struct FirstStage {
        std::vector<double> estimate;  // with the diagonal weight
        double criterion = 0;          // there, with that weight
        std::string stopReason;        // of its search, or its Gauss-Newton iterations when they ran
        long long evaluations = 0;     // its rows of the log
        bool simulatedCovariance = false;  // Omega there: Omega_data + Omega_sim (else c Omega_data)
    } firstStage;
    double ciLevel = 0.95;
    std::vector<std::string> diagnostics;  // what makes the result doubtful (--strict: exit status 3)
    std::vector<std::string> notes;        // what the summary says besides, no doubt on the result
};

struct EstimationRun {
    int threads = 0;             // of the runs (0: all)
    EvaluationLog* log = nullptr;
    WarningFn warn;
    ProgressSink progress;
    BatchRunner batch;           // the Jacobian's runs; empty: on threads of this process
    StartRunner starts;          // given: the starts' searches go on at once, their runs through it
};

// The estimation of a plan, as its phases: a pilot run at the first start
// (whose cells decide which targets stay: min_cell), the search from each
// start, the refinement of the best point (Gauss-Newton), the Jacobian there
// and the inference.
EstimationResult runEstimation(const EstimationConfig& config, const ModelRunner& runner, EstimationPlan plan,
                               const EstimationRun& run);

}  // namespace kestrune::estimate
