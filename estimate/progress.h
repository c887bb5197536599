// The estimation's progress on standard error through the programs' display
// (driver/run_frame): in a log one plain line an evaluation ("evaluation 12:
// criterion 3.2, best 2.9, 4.1 s per evaluation"); on a terminal one line
// updated in place with the phase, the evaluations done in it, the criterion
// and the best so far, and the seconds per evaluation.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "driver/run_frame.h"
#include "estimate/evaluator.h"

namespace kestrune::estimate {

class EstimationProgress {
public:
    EstimationProgress(bool enabled, bool inPlace);
    void show(const EvaluationReport& r);
    // A warning on its own line (the in-place line cleared first).
    void warn(const std::string& message);
    void finish();

    // The plain line of one progress event: "kestrune-estimate: evaluation 12:
    // criterion 3.2, best 2.9, 4.1 s per evaluation".
    static std::string line(const EvaluationReport& r, double secondsPerEvaluation);

private:
    ProgressDisplay display_;
    ProgressFn progress_;
    WarningFn warning_;
    long long runs_ = 0;
    std::string phase_;
    long long phaseDone_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
};

}  // namespace kestrune::estimate
