// What both programs share around a run: options, directories, the process
// clock, progress on standard error, and one place that reports errors.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "base/paths.h"
#include "driver/run_context.h"

namespace kestrune {

// Which solver computes the decision rules: the grid search of the model's
// definition (the default), or the choice on a continuum.
enum class SolverKind { exact, continuous };

// "exact" or "continuous".
const char* solverName(SolverKind kind);

// The line parameter.txt ends with when the solver is not the default
// ("solver: continuous\n"); empty for the default, so that every earlier
// line, and the whole file of a default run, stay as they are.
std::string solverEchoLine(SolverKind kind);

struct RunOptions {
    std::string iofilesPath = "kestrune/iofiles/";  // inputs and simulated panels
    std::string outputPath = "kestrune/output/";    // text results and logs
    std::string dataPath = "kestrune/data/";        // set, not used
    int threads = 0;                                // 0: all hardware threads
    bool ruleText = true;                           // --rule-text=yes|no: the decision-rule text files
    bool sync = true;                               // --no-sync: outputs not flushed to disk (scratch runs)
    bool progress = false;                          // progress on standard error
    SolverKind solver = SolverKind::exact;          // --solver exact|continuous
    bool progressInPlace = false;                   // standard error is a terminal: one line updated in place
    bool manifest = false;                          // --manifest: manifest.json with the text results
};

// The most threads a run may be given (--threads, Python's threads=).
constexpr int kMaxThreads = 4096;

// Starts the threads the run will use (omp_get_max_threads()), so that a
// machine that cannot give them fails here, with ResourceError, rather than
// in the OpenMP runtime.
void startThreads();

// Milliseconds of wall time since the process started.
long long processMilliseconds();

// "This program ends in %5d minutes %5d seconds \n " for an elapsed time in ms
// (milliseconds cut off, not rounded).
std::string elapsedMessage(long long ms);

// A program's progress on standard error and its messages on standard
// output. In a log, each progress event is its plain line; on a terminal, one
// line updated in place: phase, done of total and the time the phase has
// left, cleared before any message so that the two never mix.
class ProgressDisplay {
public:
    ProgressDisplay(const char* program, bool enabled, bool inPlace);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // For the run's settings: empty when progress is off.
    ProgressFn progressFn();
    // Standard output, exactly the run's bytes.
    MessageFn messageFn();
    // Standard error, the in-place line ended first.
    WarningFn warningFn();
    // Ends an in-place line (the run is over).
    void finish();

    // The in-place line of an event, given the seconds its phase has run.
    static std::string inPlaceLine(const char* program, const ProgressEvent& e, double phaseSeconds);

private:
    void show(const ProgressEvent& e);
    void clear();

    std::string program_;
    bool enabled_, inPlace_;
    bool lineShown_ = false;
    std::string phase_;
    double phaseStart_ = 0;
};

// What a program's run takes from its command line: threads, the text
// directory, the panels beside the inputs, the rule text, progress and
// messages through the display, and the clock reading the run counts from.
template <class Settings>
void applyRunOptions(const RunOptions& options, ProgressDisplay& display, long long startMs, Settings& settings) {
    settings.threads = options.threads;
    settings.outputDir = options.outputPath;
    settings.panelDir = options.iofilesPath;
    settings.ruleText = options.ruleText;
    settings.sync = options.sync;
    settings.progress = display.progressFn();
    settings.messages = display.messageFn();
    settings.warnings = display.warningFn();
    settings.startMs = startMs;
}

// Runs the program body and returns its status. A RunExit prints its text on
// standard output and returns its status; any exception is reported once on standard error as
// "<program>: <message>" and gives 2, or kResourceStatus (3) for a
// ResourceError or memory exhaustion. Marks the exit that follows as the
// program's own (formats/termination.h).
int runGuarded(const char* program, const std::function<int()>& body);

}  // namespace kestrune
