// The runs of an estimation, each point run once: a point asked again (by
// the optimiser, or found in the log of an interrupted estimation under
// --resume) takes the result it had, matched by the bits of its parameters.
// Thread-safe: the Jacobian's points run concurrently.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "estimate/evaluation_log.h"
#include "estimate/model_runner.h"

namespace kestrune::estimate {

// One finished evaluation, for the progress display.
struct EvaluationReport {
    long long evaluation = 0;  // its row in the log
    std::string phase;         // the log's phase of the point: "search", "refine", "jacobian"
    double criterion = 0;
    double bestCriterion = 0;
    double seconds = 0;        // of its run (0 when replayed)
    bool replayed = false;
};

using ProgressSink = std::function<void(const EvaluationReport&)>;

// Runs a batch of points (the Jacobian's) and returns their results in
// order: in this process, the threads shared among runs that go on at once
// (localBatch), or across the ranks of mpirun. Must not throw for a run the
// model refuses.
using BatchRunner = std::function<std::vector<Evaluation>(const std::vector<std::vector<double>>& points,
                                                          int threads)>;

// The batch on threads of this process: min(points, threads) runs at once.
BatchRunner localBatch(const ModelRunner& runner, const std::vector<std::string>& parameterNames);

// Runs one point of the search from start `start` (1, 2, ...) elsewhere: on
// the rank of mpirun that start belongs to. Must not throw for a run the
// model refuses.
using StartRunner = std::function<Evaluation(const std::vector<double>& x, int start, int threads)>;

// The phase a point of stage `stage` is logged under: stage 1's as given
// ("search"), a later stage's with its number ("search 2"); and the stage of
// a logged phase.
std::string stagePhase(const std::string& phase, int stage);
int phaseStage(const std::string& phase);

struct PointResult {
    Evaluation evaluation;
    double criterion = 0;
    bool replayed = false;  // taken from the log, not run
};

class Evaluator {
public:
    // `log` (may be null) receives each new point; its rows are the results
    // of points already run. `criterion` scores a run's result.
    Evaluator(const ModelRunner& runner, std::vector<std::string> parameterNames, EvaluationLog* log,
              ProgressSink progress, BatchRunner batch = {});

    void setCriterion(std::function<double(const Evaluation&)> criterion) { criterion_ = std::move(criterion); }
    // Starts stage `stage` (2, ...) of a two-step estimation, whose criterion
    // differs: a point of an earlier stage is not run again but is scored
    // and logged again, under the stage's phases (stagePhase).
    void beginStage(int stage);

    // The run at x without scoring or logging it (the pilot run that decides
    // which moments have cells enough); a later at() of x logs it.
    Evaluation peek(const std::vector<double>& x, int threads);
    // The scored result at x, logged when new; a new point runs through
    // `via` when given, else in this process.
    PointResult at(const std::vector<double>& x, const std::string& phase, int start, int threads,
                   const StartRunner* via = nullptr);
    // Every point: those not run before through the batch runner, then each
    // scored and logged in the order given.
    std::vector<PointResult> atAll(const std::vector<std::vector<double>>& points, const std::string& phase,
                                   int threads);

    long long runs() const { return runs_; }          // runs of the model
    long long replayed() const { return replayed_; }  // points taken from the log
    long long logged() const { return nextRow_ - 1; }
    long long failed() const { return failed_; }      // points the model refused

private:
    struct Entry {
        Evaluation evaluation;
        bool fromLog = false;
        unsigned stages = 0;    // bit s: scored and in the log (or from it) in stage s
        double criterion = HUGE_VAL;
        bool counted = false;   // a replay counted once
    };
    using Key = std::vector<std::uint64_t>;
    static Key keyOf(const std::vector<double>& x);
    // `replayed`: the result is the log's; `firstReplay`: and this is the
    // first time this estimation asks for it.
    Evaluation runOrFind(const std::vector<double>& x, int threads, bool& replayed, bool* firstReplay = nullptr,
                         const StartRunner* via = nullptr, int start = 0);

    const ModelRunner& runner_;
    std::vector<std::string> names_;
    EvaluationLog* log_;
    ProgressSink progress_;
    BatchRunner batch_;
    std::function<double(const Evaluation&)> criterion_;
    std::mutex mutex_;
    std::map<Key, Entry> entries_;
    long long nextRow_ = 1;
    int stage_ = 1;
    double best_ = HUGE_VAL;
    std::atomic<long long> runs_{0};
    long long replayed_ = 0, failed_ = 0;
};

}  // namespace kestrune::estimate
