// What both programs share around a run: options, directories, the process
// clock, progress on standard error, and one place that reports errors.
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "base/paths.h"
#include "driver/run_context.h"

namespace kestrune {

// Which solver computes the decision rules: the grid search of the model's
// definition (the default), the choice on a continuum by a search per state,
// or the choice on a continuum by the endogenous grid (one pass per period).
enum class SolverKind { exact, continuous, egm };

// Every solver, in the order help texts list them.
constexpr SolverKind kSolverKinds[] = {SolverKind::exact, SolverKind::continuous, SolverKind::egm};

// "exact", "continuous" or "egm".
const char* solverName(SolverKind kind);

// The solver of a name, as solverName writes it; false when the name is none.
bool parseSolverName(const std::string& name, SolverKind& kind);

// "\"exact\", \"continuous\" or \"egm\"": the names for a refusal's text.
std::string solverNameList(const char* quote = "\"");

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
    SolverKind solver = SolverKind::exact;          // --solver exact|continuous|egm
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

// The progress of a program or a tool (the batch, the sweep, the estimator)
// on standard error, and its messages on standard output. In a log, each
// progress event is its plain line; on a terminal, one line updated in
// place: phase, done of total, the event's detail, the seconds per unit (for
// an event that names its unit) and the time the phase has left, cleared
// before any message or warning so that they never mix.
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

    // The in-place line of an event, given the seconds its phase has run
    // and the units done in them.
    static std::string inPlaceLine(const char* program, const ProgressEvent& e, double phaseSeconds,
                                   long long phaseDone);

private:
    void show(const ProgressEvent& e);
    void clear();

    std::string program_;
    bool enabled_, inPlace_;
    bool lineShown_ = false;
    std::string phase_;
    double phaseStart_ = 0;
    long long doneAtPhaseStart_ = 0;
};

// How a run that ended with an exception ends its process: the exit status
// and what is reported. One mapping for the programs, the ranks of a divided
// run and the batch's runs:
//   RunExit              its status, its text on standard output
//   ResourceError        kResourceStatus (3), its message
//   std::bad_alloc       kResourceStatus (3), "out of memory"
//   any other exception  2, its message ("unknown error" for one that is no std::exception)
struct Failure {
    int status = 2;
    bool exit = false;       // a RunExit: stdoutText is reported, not message
    std::string message;     // the line for standard error (without "<program>: ")
    std::string stdoutText;  // a RunExit's text, printed as it is
};

// The failure of an exception (std::current_exception() in a catch block).
Failure failureOf(const std::exception_ptr& error);

// The failure as one line, for a table or a log: a RunExit's text or the
// message, without the line end and trailing spaces.
std::string failureLine(const Failure& failure);

// Reports a failure as the programs do: a RunExit's text on standard output;
// any other failure as "<program>: <message>" on standard error, standard
// output flushed first.
void reportFailure(const char* program, const Failure& failure);

// Runs the program body and returns its status: a failure is reported
// (reportFailure) and gives its status. Marks the exit that follows as the
// program's own (formats/termination.h).
int runGuarded(const char* program, const std::function<int()>& body);

}  // namespace kestrune
