// What a run hands back to its caller while it goes (progress events and its
// standard-output messages) and the thread count it runs with. Libraries
// never print: the caller's functions decide where these go.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <stdexcept>
#include <string_view>

namespace kestrune {

// A caller's request that a run stop early (Python's Ctrl-C). Any thread
// may set it while the run goes; the run looks at it at its checkpoints
// (between ages or periods, between phases, between blocks of the rule
// writing; never inside a parallel region) and ends by throwing RunCancelled,
// before its commit: nothing of the run is put in place.
using CancelFlag = std::atomic<bool>;

class RunCancelled : public std::runtime_error {
public:
    RunCancelled() : std::runtime_error("run cancelled") {}
};

// One step of a long phase: `done` of `total` units finished. `line` is the
// plain progress line for a log ("kestrune45: solving men, age index 32\n").
// The tools around the programs also name their unit, so that the line in
// place gives the seconds per unit, and a detail of the step.
struct ProgressEvent {
    std::string_view phase;  // "solving", "writing decision rules", "simulating", ...
    long long done = 0, total = 0;  // total kUnknownTotal: not known beforehand (no time left)
    std::string_view line;
    std::string_view unit;    // "evaluation", "run"; empty: no rate shown
    std::string_view detail;  // after done of total: "criterion 3.2, best 2.9"
};
constexpr long long kUnknownTotal = -1;
using ProgressFn = std::function<void(const ProgressEvent&)>;

// The run's standard-output messages, in order, each a complete piece of
// text. An empty function sends them to standard output.
using MessageFn = std::function<void(std::string_view)>;

// The run's warnings: each a complete line about results that need a caveat.
// An empty function sends them to standard error.
using WarningFn = std::function<void(std::string_view)>;

// The run's side of all three: formats messages and progress lines, and keeps an
// exception thrown by the caller's progress function (it may be called inside
// a parallel region, where nothing may escape) until rethrowIfFailed(); and
// the caller's cancel flag (none: the run is never cancelled).
class RunReporter {
public:
    RunReporter(MessageFn messages, ProgressFn progress, const CancelFlag* cancel = nullptr,
                WarningFn warnings = {})
        : messages_(std::move(messages)), progress_(std::move(progress)), warnings_(std::move(warnings)),
          cancel_(cancel) {}

    void message(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void progress(std::string_view phase, long long done, long long total, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // One warning line (with its newline); an empty line is none.
    void warning(std::string_view line) const;
    bool reportsProgress() const { return static_cast<bool>(progress_); }
    void rethrowIfFailed();
    // A checkpoint, outside parallel regions: RunCancelled when the caller
    // has asked the run to stop.
    void throwIfCancelled() const;
    // For a loop that can only stop between its blocks: null, or the flag to
    // read there.
    const CancelFlag* cancelFlag() const { return cancel_; }

private:
    MessageFn messages_;
    ProgressFn progress_;
    WarningFn warnings_;
    const CancelFlag* cancel_;
    std::exception_ptr failure_;
};

// The OpenMP thread count for the lifetime of this object (0: leave it as it
// is), restored afterwards, so that one run's setting never leaks into the
// next run of the same process.
class ScopedThreads {
public:
    explicit ScopedThreads(int threads);
    ~ScopedThreads();
    ScopedThreads(const ScopedThreads&) = delete;
    ScopedThreads& operator=(const ScopedThreads&) = delete;

private:
    int previous_;
    bool changed_;
};

}  // namespace kestrune
