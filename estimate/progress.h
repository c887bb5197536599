// The estimation's progress on standard error: evaluation number, best
// criterion so far and seconds per evaluation; on a terminal one line
// updated in place, in a log one plain line an evaluation.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "estimate/evaluator.h"

namespace kestrune::estimate {

class EstimationProgress {
public:
    EstimationProgress(bool enabled, bool inPlace);
    ~EstimationProgress();
    void show(const EvaluationReport& r);
    // A warning on its own line (the in-place line cleared first).
    void warn(const std::string& message);
    void finish();

    // The text of one progress event: "evaluation 12: criterion 3.2, best 2.9, 4.1 s per evaluation".
    static std::string line(const EvaluationReport& r, double secondsPerEvaluation);

private:
    void clear();
    bool enabled_, inPlace_, shown_ = false;
    long long runs_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
};

}  // namespace kestrune::estimate
