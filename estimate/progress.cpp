/*
 * Words each evaluation as a plain line and as a shorter detail, and hands both to the display in
 * one event. Warnings and the finish use the same display, and one mutex keeps the three calls and
 * the counters in step.
 */
#include "estimate/progress.h"

#include <cstdio>

namespace kestrune::estimate {

namespace {

constexpr const char* kProgram = "kestrune-estimate";

}  // namespace

EstimationProgress::EstimationProgress(bool enabled, bool inPlace)
    : display_(kProgram, enabled, inPlace),
      progress_(display_.progressFn()),
      warning_(display_.warningFn()),
      start_(std::chrono::steady_clock::now()) {}

std::string EstimationProgress::line(const EvaluationReport& r, double secondsPerEvaluation) {
    char buf[200];
    if (r.replayed)
        std::snprintf(buf, sizeof buf, "%s: evaluation from the log: criterion %.8g, best %.8g", kProgram,
                      r.criterion, r.bestCriterion);
    else
        std::snprintf(buf, sizeof buf, "%s: evaluation %lld: criterion %.8g, best %.8g, %.2f s per evaluation",
                      kProgram, r.evaluation, r.criterion, r.bestCriterion, secondsPerEvaluation);
    return buf;
}

void EstimationProgress::show(const EvaluationReport& r) {
    if (!progress_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Replayed evaluations enter neither count. A new phase resets phaseDone_ but not runs_, which
    // the average below needs over the whole estimation.
    if (!r.replayed) ++runs_;
    if (r.phase != phase_) {
        phase_ = r.phase;
        phaseDone_ = 0;
    }
    if (!r.replayed) ++phaseDone_;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Wall time since construction over the runs so far, so runs going on at once lower it: 4 runs
    // finished after 8 s show 2.00 s, however long each took.
    const std::string plain = line(r, runs_ > 0 ? elapsed / static_cast<double>(runs_) : 0) + "\n";
    char detail[120];
    std::snprintf(detail, sizeof detail, "%scriterion %.8g, best %.8g", r.replayed ? "from the log: " : "",
                  r.criterion, r.bestCriterion);
    progress_(ProgressEvent{phase_, phaseDone_, kUnknownTotal, plain, "evaluation", detail});
}

void EstimationProgress::warn(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    warning_(std::string(kProgram) + ": warning: " + message + "\n");
    std::fflush(stderr);
}

void EstimationProgress::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    display_.finish();
}

}  // namespace kestrune::estimate
