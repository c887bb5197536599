/*
 * Writes evaluation reports and warnings to standard error, either as separate lines or as one
 * line rewritten in place. The flag shown_ records that an unfinished line stands on the terminal,
 * so that the next output erases it or finish ends it with a newline. Public calls that write take
 * the mutex, so threads may report at once.
 */
#include "estimate/progress.h"

#include <cstdio>

namespace kestrune::estimate {

EstimationProgress::EstimationProgress(bool enabled, bool inPlace)
    : enabled_(enabled), inPlace_(inPlace), start_(std::chrono::steady_clock::now()) {}

EstimationProgress::~EstimationProgress() { finish(); }

std::string EstimationProgress::line(const EvaluationReport& r, double secondsPerEvaluation) {
    char buf[200];
    if (r.replayed)
        std::snprintf(buf, sizeof buf, "kestrune-estimate: evaluation from the log: criterion %.8g, best %.8g",
                      r.criterion, r.bestCriterion);
    else
        std::snprintf(buf, sizeof buf, "kestrune-estimate: evaluation %lld: criterion %.8g, best %.8g, %.2f s per evaluation",
                      r.evaluation, r.criterion, r.bestCriterion, secondsPerEvaluation);
    return buf;
}

// Returns to the line's start and erases to its end. The caller must hold the mutex already;
// locking it again here would deadlock.
void EstimationProgress::clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
}

void EstimationProgress::show(const EvaluationReport& r) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Replayed evaluations cost no model run, so they stay out of the average: 12 s elapsed with 4
    // runs shows 3.00 s, however many ran side by side.
    if (!r.replayed) ++runs_;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string text = line(r, runs_ > 0 ? elapsed / static_cast<double>(runs_) : 0);
    if (inPlace_) {
        clear();
        std::fputs(text.c_str(), stderr);
        shown_ = true;
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
}

void EstimationProgress::warn(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    clear();
    std::fprintf(stderr, "kestrune-estimate: warning: %s\n", message.c_str());
    std::fflush(stderr);
}

void EstimationProgress::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shown_) std::fputs("\n", stderr);
    // Makes a second call, such as the destructor's, add no further newline.
    shown_ = false;
    std::fflush(stderr);
}

}  // namespace kestrune::estimate
