/*
 * Formats a run's messages and progress lines and passes them to the caller's functions, with the
 * standard streams as fallback for messages and warnings. Progress has no fallback, and an
 * exception from its callback is held in failure_ until the run calls rethrowIfFailed outside any
 * parallel region. Cancellation is only polled, and the thread count is set and restored by scope.
 */
#include "driver/run_context.h"

#include <omp.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kestrune {

namespace {

std::string vformat(const char* format, va_list args) {
    va_list copy;
    // The first vsnprintf uses up args, so a second pass over a long text needs its own copy.
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(copy);
        return {};
    }
    // n leaves out the terminating null: 511 characters still fit in small, 512 need the second
    // pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(copy);
        return std::string(small, static_cast<std::size_t>(n));
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    return std::string(big.data(), static_cast<std::size_t>(n));
}

}  // namespace

void RunReporter::message(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    if (messages_)
        messages_(text);
    else
        std::fputs(text.c_str(), stdout);
}

void RunReporter::warning(std::string_view line) const {
    if (line.empty()) return;
    if (warnings_)
        warnings_(line);
    else
        std::fwrite(line.data(), 1, line.size(), stderr);
}

void RunReporter::progress(std::string_view phase, long long done, long long total, const char* format, ...) {
    // After one failure later events are dropped, so the first exception is the one kept.
    if (!progress_ || failure_) return;
    va_list args;
    va_start(args, format);
    const std::string line = vformat(format, args);
    va_end(args);
    try {
        // The event's views point at line and the caller's phase; a callback that keeps them
        // longer than the call must copy them.
        progress_(ProgressEvent{phase, done, total, line, {}, {}});
    } catch (...) {
        failure_ = std::current_exception();
    }
}

void RunReporter::rethrowIfFailed() {
    if (failure_) {
        std::exception_ptr e = failure_;
        // Cleared before the throw, so that the same exception is not raised twice and progress
        // can resume.
        failure_ = nullptr;
        std::rethrow_exception(e);
    }
}

void RunReporter::throwIfCancelled() const {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) throw RunCancelled();
}

ScopedThreads::ScopedThreads(int threads) : previous_(omp_get_max_threads()), changed_(threads > 0) {
    // OpenMP keeps this setting per calling thread, so the object must be created and destroyed on
    // the same thread.
    if (changed_) omp_set_num_threads(threads);
}

ScopedThreads::~ScopedThreads() {
    if (changed_) omp_set_num_threads(previous_);
}

}  // namespace kestrune
